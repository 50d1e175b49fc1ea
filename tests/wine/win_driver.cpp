// Drives acctcheck.exe under wine as a user would, through window messages, and prints what its
// windows show as UTF-8 lines: the login's message or error box, both lists' entries, the grid's
// header and rows. Reads controls as text, never pixels. Every wait is bounded. It closes what it
// opened: a box by its OK button, the login window by Cancel, the check window by its close box,
// so the program ends by its own exits.
//
//   win_driver login <server> <password>                   the box, or both lists
//   win_driver check <server> <password> <problem> <normal> also the grid after "对比"
//   win_driver show  <server> <password> <problem> <normal> the same, the windows left open
//   win_driver datalook <server> <password> <problem> <normal> the check, then 查看超长数据…
//                                                          and 超长数据明细 read back
//   win_driver showlook <server> <password> <problem> <normal> the same, the windows left open
//   (either with a sixth argument, a file: also 另存为 CSV… to that file through the file dialog)
//   win_driver link  <server> <password>                   also clicks the support link
//   win_driver wait                                        returns once the login window shows
//   win_driver time  <server> <password> <count>           for the benchmark: after half a
//       second of "typing", the time from OK to the check window shown with <count> entries in
//       both lists and painted, in seconds
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string narrow(const std::wstring& wide) {
  if (wide.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), (int)wide.size(), nullptr, 0, nullptr, nullptr);
  std::string s(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), (int)wide.size(), s.data(), n, nullptr, nullptr);
  return s;
}

std::wstring textOf(HWND window) {
  wchar_t buffer[4096] = {};
  SendMessageTimeoutW(window, WM_GETTEXT, 4096, (LPARAM)buffer, SMTO_ABORTIFHUNG, 10000, nullptr);
  return buffer;
}

std::vector<HWND> children(HWND parent, const wchar_t* windowClass) {
  std::vector<HWND> found;
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t name[64] = {};
    GetClassNameW(child, name, 64);
    if (_wcsicmp(name, windowClass) == 0) found.push_back(child);
  }
  return found;
}

// A message box of the program: a visible top-level dialog window of acctcheck.exe's thread.
HWND findBox(DWORD thread) {
  struct Search { DWORD thread; HWND box; } search{thread, nullptr};
  EnumThreadWindows(thread, [](HWND window, LPARAM p) -> BOOL {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (wcscmp(name, L"#32770") == 0 && IsWindowVisible(window)) {
      reinterpret_cast<Search*>(p)->box = window;
      return FALSE;
    }
    return TRUE;
  }, (LPARAM)&search);
  return search.box;
}

template <class Condition>
bool waitFor(Condition condition, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    if (condition()) return true;
    Sleep(50);
  }
  return false;
}

// The box's caption and text on one line, its line breaks written as \n.
void printBox(HWND box) {
  std::string text;
  for (HWND label : children(box, L"Static")) text += narrow(textOf(label));
  std::string escaped;
  for (char c : text) {
    if (c == '\r') continue;
    escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
  }
  std::printf("box|%s|%s\n", narrow(textOf(box)).c_str(), escaped.c_str());
}

// Reads a list view's texts through memory in its own process: LVM_ messages carry pointers
// that the system does not copy between processes.
struct Remote {
  HANDLE process;
  char* memory;
  explicit Remote(HWND window) {
    DWORD id = 0;
    GetWindowThreadProcessId(window, &id);
    process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, id);
    memory = (char*)VirtualAllocEx(process, nullptr, 65536, MEM_COMMIT, PAGE_READWRITE);
  }
  ~Remote() {
    VirtualFreeEx(process, memory, 0, MEM_RELEASE);
    CloseHandle(process);
  }
  // Sends `message` with a copy of `request` in the program's memory, its text buffer after it.
  template <class Request>
  DWORD_PTR ask(HWND list, UINT message, WPARAM index, Request request) {
    request.cchTextMax = 4096;
    request.pszText = (wchar_t*)(memory + 1024);
    WriteProcessMemory(process, memory, &request, sizeof request, nullptr);
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(list, message, index, (LPARAM)memory, SMTO_ABORTIFHUNG, 10000, &answer);
    return answer;
  }
  std::wstring cell(HWND list, int row, int col) {
    LVITEMW item{};
    item.iSubItem = col;
    return read(ask(list, LVM_GETITEMTEXTW, row, item));
  }
  std::wstring heading(HWND list, int col) {
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT;
    if (!ask(list, LVM_GETCOLUMNW, col, column)) return {};
    std::wstring text(4096, L'\0');
    ReadProcessMemory(process, memory + 1024, text.data(), 4096 * sizeof(wchar_t), nullptr);
    text.resize(wcslen(text.c_str()));
    return text;
  }
  std::wstring read(DWORD_PTR length) {
    std::wstring text(length, L'\0');
    if (length) ReadProcessMemory(process, memory + 1024, text.data(), length * sizeof(wchar_t), nullptr);
    return text;
  }
};

void printList(const char* name, HWND combo) {
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  std::printf("%s count %ld text '%s'\n", name, (long)count, narrow(textOf(combo)).c_str());
  for (LRESULT i = 0; i < count && i < 20; ++i) {
    wchar_t entry[1024] = {};
    SendMessageW(combo, CB_GETLBTEXT, i, (LPARAM)entry);
    std::printf("%s|%s\n", name, narrow(entry).c_str());
  }
}

// Presses the box's OK button and waits until the box is gone.
void closeBox(HWND box) {
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  waitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); }, 10);
}

HWND findLogin() {
  HWND login = nullptr;
  waitFor([&] { return (login = FindWindowW(L"frmLogin", nullptr)) && IsWindowVisible(login); }, 60);
  return login && IsWindowVisible(login) ? login : nullptr;
}

// Right-clicks `list` (WM_CONTEXTMENU, as the system sends it) and picks the menu's entry at
// `position` (from 1) with the arrow keys and Enter: under wine a menu lives in its own process,
// so the driver goes by keys, as a user could.
bool pickFromMenu(HWND window, HWND list, DWORD thread, int position) {
  RECT area{};
  GetWindowRect(list, &area);
  PostMessageW(window, WM_CONTEXTMENU, (WPARAM)list, MAKELPARAM(area.left + 40, area.top + 40));
  HWND popup = nullptr;
  waitFor([&] {
    EnumThreadWindows(thread, [](HWND w, LPARAM p) -> BOOL {
      wchar_t name[64] = {};
      GetClassNameW(w, name, 64);
      if (wcscmp(name, L"#32768") != 0 || !IsWindowVisible(w)) return TRUE;
      *reinterpret_cast<HWND*>(p) = w;
      return FALSE;
    }, (LPARAM)&popup);
    return popup != nullptr;
  }, 20);
  if (!popup) {
    std::printf("no menu\n");
    return false;
  }
  for (int i = 0; i < position; ++i) PostMessageW(popup, WM_KEYDOWN, VK_DOWN, 0);
  PostMessageW(popup, WM_KEYDOWN, VK_RETURN, 0);
  return waitFor([&] { return !IsWindowVisible(popup); }, 10);
}

std::string clipboardText() {
  std::string text;
  if (!OpenClipboard(nullptr)) return text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    text = narrow((const wchar_t*)GlobalLock(data));
    GlobalUnlock(data);
  }
  CloseClipboard();
  return text;
}

// 另存为 CSV…, then the file dialog's name field set to `path` and its OK pressed.
bool saveCsv(HWND window, DWORD thread, const wchar_t* path) {
  for (HWND button : children(window, L"Button"))
    if (textOf(button) == L"另存为 CSV…") PostMessageW(button, BM_CLICK, 0, 0);
  HWND dialog = nullptr;
  if (!waitFor([&] { return (dialog = findBox(thread)) != nullptr; }, 30)) {
    std::printf("no file dialog\n");
    return false;
  }
  std::printf("dialog|%s\n", narrow(textOf(dialog)).c_str());
  // The name field: the dialog's first edit control, wherever it lies among its children.
  HWND name = nullptr;
  EnumChildWindows(dialog, [](HWND child, LPARAM p) -> BOOL {
    wchar_t kind[32] = {};
    GetClassNameW(child, kind, 32);
    if (_wcsicmp(kind, L"Edit") != 0 || !IsWindowVisible(child)) return TRUE;
    *reinterpret_cast<HWND*>(p) = child;
    return FALSE;
  }, (LPARAM)&name);
  if (!name) {
    std::printf("no name field\n");
    return false;
  }
  SendMessageW(name, WM_SETTEXT, 0, (LPARAM)path);
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(dialog, IDOK));
  if (!waitFor([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }, 30)) {
    std::printf("the file dialog stayed\n");
    return false;
  }
  Sleep(500);
  // A failed write shows a box; none is shown when the file is written.
  if (HWND box = findBox(thread)) {
    printBox(box);
    closeBox(box);
    return false;
  }
  std::printf("saved\n");
  return true;
}

// "查看超长数据…", the result grid menu's third entry, then 超长数据明细 once its run has ended:
// its labels, its grid's header and rows (cells joined by '|'), and what 全选 and 复制 put on
// the clipboard.
bool dataLook(HWND update, HWND grid, DWORD thread, const wchar_t* csvPath) {
  if (!pickFromMenu(update, grid, thread, 3)) return false;
  HWND window = nullptr;
  if (!waitFor([&] { return (window = FindWindowW(L"frmDataLook", nullptr)) && IsWindowVisible(window); }, 30)) {
    std::printf("no data look window\n");
    return false;
  }
  std::printf("look title|%s\n", narrow(textOf(window)).c_str());
  HWND rerun = nullptr;
  for (HWND button : children(window, L"Button"))
    if (textOf(button) == L"重新检查") rerun = button;
  if (!rerun || !waitFor([&] { return IsWindowEnabled(rerun); }, 90)) {
    std::printf("the run did not end\n");
    return false;
  }
  for (HWND label : children(window, L"Static")) std::printf("look label|%s\n", narrow(textOf(label)).c_str());
  for (HWND button : children(window, L"Button"))
    std::printf("look button|%s|%d\n", narrow(textOf(button)).c_str(), IsWindowEnabled(button) ? 1 : 0);
  for (HWND edit : children(window, L"Edit"))
    std::printf("look field|%s|%d\n", narrow(textOf(edit)).c_str(), IsWindowEnabled(edit) ? 1 : 0);
  HWND list = children(window, WC_LISTVIEWW).at(0);
  Remote remote(list);
  const int columns = 7;
  std::string line;
  for (int col = 0; col < columns; ++col) line += (col ? "|" : "") + narrow(remote.heading(list, col));
  std::printf("look header|%s\n", line.c_str());
  const LRESULT rows = SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
  for (LRESULT row = 0; row < rows; ++row) {
    line.clear();
    for (int col = 0; col < columns; ++col) line += (col ? "|" : "") + narrow(remote.cell(list, (int)row, col));
    std::printf("look row|%s\n", line.c_str());
  }
  if (!pickFromMenu(window, list, thread, 2) || !pickFromMenu(window, list, thread, 1)) return false;
  Sleep(200);
  std::string clip = clipboardText();
  for (std::size_t at = 0; (at = clip.find("\r\n", at)) != std::string::npos;) clip.replace(at, 2, "\n");
  std::printf("clip|%s\n", clip.c_str());
  return !csvPath || saveCsv(window, thread, csvPath);
}

// The benchmark's span, from outside the program as a user sees it: OK posted, then polled
// every millisecond until the check window is visible with both lists full, its thread is back
// in its message loop (a sent WM_NULL is answered) and nothing of it is left to paint.
int timeListing(HWND login, const wchar_t* server, const wchar_t* password, LRESULT count) {
  // The user types server and password; what the program prepares meanwhile is done by then.
  Sleep(500);
  std::vector<HWND> edits = children(login, L"Edit");  // txtUserName, txtPassword, txtServerName
  SendMessageW(edits.at(2), WM_SETTEXT, 0, (LPARAM)server);
  SendMessageW(edits.at(1), WM_SETTEXT, 0, (LPARAM)password);
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  PostMessageW(GetDlgItem(login, IDOK), BM_CLICK, 0, 0);
  const LONGLONG deadline = start.QuadPart + 120 * frequency.QuadPart;
  HWND update = nullptr;
  for (;;) {
    QueryPerformanceCounter(&end);
    if (end.QuadPart > deadline) {
      std::printf("no check window\n");
      return 1;
    }
    update = FindWindowW(L"frmUpdate", nullptr);
    if (update && IsWindowVisible(update)) {
      std::vector<HWND> combos = children(update, L"ComboBox");
      DWORD_PTR answer = 0;
      if (combos.size() == 2 && SendMessageW(combos[0], CB_GETCOUNT, 0, 0) == count &&
          SendMessageW(combos[1], CB_GETCOUNT, 0, 0) == count &&
          SendMessageTimeoutW(update, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, &answer) &&
          !GetUpdateRect(update, nullptr, FALSE))
        break;
    }
    Sleep(1);
  }
  QueryPerformanceCounter(&end);
  std::printf("listing_s %.6f\n", double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart));
  std::fflush(stdout);
  PostMessageW(update, WM_CLOSE, 0, 0);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring action = argc > 1 ? argv[1] : L"";
  const bool look = action == L"datalook" || action == L"showlook";
  const bool show = action == L"show" || action == L"showlook";
  const bool check = action == L"check" || show || look, link = action == L"link";
  if (!(action == L"wait" && argc == 2) && !(action == L"time" && argc == 5) &&
      !((action == L"login" || link) && argc == 4) && !(check && argc == 6) && !(look && argc == 7))
    return 2;
  HWND login = findLogin();
  if (!login) {
    std::printf("no login window\n");
    return 1;
  }
  if (action == L"wait") return 0;
  if (action == L"time") return timeListing(login, argv[2], argv[3], _wtoi(argv[4]));
  const DWORD thread = GetWindowThreadProcessId(login, nullptr);
  std::vector<HWND> edits = children(login, L"Edit");  // txtUserName, txtPassword, txtServerName
  SendMessageW(edits.at(2), WM_SETTEXT, 0, (LPARAM)argv[2]);
  SendMessageW(edits.at(1), WM_SETTEXT, 0, (LPARAM)argv[3]);
  PostMessageW(GetDlgItem(login, IDOK), BM_CLICK, 0, 0);

  HWND update = nullptr, box = nullptr;
  waitFor([&] {
    box = findBox(thread);
    update = FindWindowW(L"frmUpdate", nullptr);
    return box || (update && IsWindowVisible(update));
  }, 60);
  if (box) {
    printBox(box);
    closeBox(box);
    // After the no-database message the login window is offered again, unchanged.
    if (IsWindow(login) && IsWindowVisible(login)) {
      std::printf("login shown|%s|%s\n", narrow(textOf(edits.at(2))).c_str(),
                  narrow(textOf(edits.at(1))).c_str());
      PostMessageW(login, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }
    return 0;
  }
  if (!update || !IsWindowVisible(update)) {
    std::printf("neither window\n");
    return 1;
  }
  std::printf("login hidden %d\n", IsWindowVisible(login) ? 0 : 1);
  std::vector<HWND> combos = children(update, L"ComboBox");  // comboDatabase, comboYSdata
  printList("comboDatabase", combos.at(0));
  printList("comboYSdata", combos.at(1));

  if (link) {
    // A click on Label6, the support link: a static control that reports clicks.
    for (HWND label : children(update, L"Static")) {
      if (narrow(textOf(label)).rfind("http", 0) != 0) continue;
      PostMessageW(label, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
      PostMessageW(label, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
      std::printf("clicked|%s\n", narrow(textOf(label)).c_str());
    }
  } else if (check) {
    SendMessageW(combos.at(1), WM_SETTEXT, 0, (LPARAM)argv[4]);
    const LRESULT picked = SendMessageW(combos.at(0), CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)argv[5]);
    SendMessageW(combos.at(0), CB_SETCURSEL, picked, 0);
    // What the list tells its window when the user picks an entry.
    SendMessageW(update, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combos.at(0)), CBN_SELCHANGE),
                 (LPARAM)combos.at(0));
    HWND cmdUpdate = nullptr;
    for (HWND button : children(update, L"Button"))
      if (textOf(button) == L"对比") cmdUpdate = button;
    PostMessageW(cmdUpdate, BM_CLICK, 0, 0);
    HWND grid = children(update, WC_LISTVIEWW).at(0);
    Remote remote(grid);
    if (!waitFor([&] { return findBox(thread) || !remote.heading(grid, 0).empty(); }, 60)) {
      std::printf("no result\n");
      return 1;
    }
    if ((box = findBox(thread))) {
      printBox(box);
      closeBox(box);
      return 0;
    }
    std::printf("header|%s\n", narrow(remote.heading(grid, 0)).c_str());
    const LRESULT rows = SendMessageW(grid, LVM_GETITEMCOUNT, 0, 0);
    for (LRESULT row = 0; row < rows; ++row)
      std::printf("row|%s\n", narrow(remote.cell(grid, (int)row, 0)).c_str());
    if (look && !dataLook(update, grid, thread, argc == 7 ? argv[6] : nullptr)) return 1;
  }
  std::fflush(stdout);
  if (!show) PostMessageW(update, WM_CLOSE, 0, 0);
  return 0;
}
