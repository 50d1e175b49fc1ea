// Drives acctcheck.exe under wine as a user would, through window messages, and prints what its
// windows show as UTF-8 lines: the login's message or error box, both lists' entries, the grid's
// header and rows. Reads controls as text, never pixels. Every wait is bounded.
//
//   win_driver <server> <password> [<problem db> <normal db>]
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

std::wstring widen(const char* utf8) {
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  std::wstring w(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8, -1, w.data(), n);
  w.resize(n - 1);
  return w;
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

void printBox(HWND box) {
  std::string text;
  for (HWND label : children(box, L"Static")) {
    std::string line = narrow(textOf(label));
    if (!line.empty()) text += line;
  }
  std::printf("box|%s|%s\n", narrow(textOf(box)).c_str(), text.c_str());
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
  std::wstring cell(HWND list, int row, int col) {
    LVITEMW item{};
    item.iSubItem = col;
    item.cchTextMax = 4096;
    item.pszText = (wchar_t*)(memory + 1024);
    WriteProcessMemory(process, memory, &item, sizeof item, nullptr);
    DWORD_PTR length = 0;
    SendMessageTimeoutW(list, LVM_GETITEMTEXTW, row, (LPARAM)memory, SMTO_ABORTIFHUNG, 10000, &length);
    return read(length);
  }
  std::wstring heading(HWND list, int col) {
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT;
    column.cchTextMax = 4096;
    column.pszText = (wchar_t*)(memory + 1024);
    WriteProcessMemory(process, memory, &column, sizeof column, nullptr);
    DWORD_PTR ok = 0;
    SendMessageTimeoutW(list, LVM_GETCOLUMNW, col, (LPARAM)memory, SMTO_ABORTIFHUNG, 10000, &ok);
    std::wstring text(4096, L'\0');
    ReadProcessMemory(process, memory + 1024, text.data(), 4096 * sizeof(wchar_t), nullptr);
    text.resize(wcslen(text.c_str()));
    return ok ? text : std::wstring();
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

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3 && argc != 5) return 2;
  HWND login = nullptr;
  if (!waitFor([&] { return (login = FindWindowW(L"frmLogin", nullptr)) && IsWindowVisible(login); }, 60)) {
    std::printf("no login window\n");
    return 1;
  }
  const DWORD thread = GetWindowThreadProcessId(login, nullptr);
  std::vector<HWND> edits = children(login, L"Edit");  // txtUserName, txtPassword, txtServerName
  SendMessageW(edits.at(2), WM_SETTEXT, 0, (LPARAM)argv[1]);
  SendMessageW(edits.at(1), WM_SETTEXT, 0, (LPARAM)argv[2]);
  PostMessageW(GetDlgItem(login, IDOK), BM_CLICK, 0, 0);

  HWND update = nullptr, box = nullptr;
  waitFor([&] {
    box = findBox(thread);
    update = FindWindowW(L"frmUpdate", nullptr);
    return box || (update && IsWindowVisible(update));
  }, 60);
  if (box) {
    printBox(box);
    return 0;
  }
  if (!update) {
    std::printf("neither window\n");
    return 1;
  }
  std::printf("login hidden %d\n", IsWindowVisible(login) ? 0 : 1);
  std::vector<HWND> combos = children(update, L"ComboBox");  // comboDatabase, comboYSdata
  printList("comboDatabase", combos.at(0));
  printList("comboYSdata", combos.at(1));
  if (argc == 3) return 0;

  SendMessageW(combos.at(1), WM_SETTEXT, 0, (LPARAM)argv[3]);
  const LRESULT picked = SendMessageW(combos.at(0), CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)argv[4]);
  SendMessageW(combos.at(0), CB_SETCURSEL, picked, 0);
  // What the list tells its window when the user picks an entry.
  SendMessageW(update, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combos.at(0)), CBN_SELCHANGE), (LPARAM)combos.at(0));
  HWND cmdUpdate = children(update, L"Button").at(1);  // frameStep1, cmdUpdate, frameStep4 in Z order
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
    return 0;
  }
  std::printf("header|%s\n", narrow(remote.heading(grid, 0)).c_str());
  const LRESULT rows = SendMessageW(grid, LVM_GETITEMCOUNT, 0, 0);
  for (LRESULT row = 0; row < rows; ++row)
    std::printf("row|%s\n", narrow(remote.cell(grid, (int)row, 0)).c_str());
  (void)widen;
  return 0;
}
