// The Win32 window "超长数据明细"; see frm_data_look.h.
//
// The grid is one data source rebuilt from the results, at most every 50 ms while they pour
// in, so a run over thousands of columns does not redraw it for each.
#include "win32/frm_data_look.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>

namespace win32 {
namespace {

// The window's controls in tab order, in twips; 900 by 520 pixels at 96 dpi, as the Qt window.
constexpr int kClientWidth = 13500, kClientHeight = 7800;
// Each row gives name, text, left, top, width and height. The right edges of Cancel, the grid and
// Save all meet at 13380 twips, for example 12240 + 1140, which leaves the same margin of 120 as
// on the left.
constexpr core::ControlLayout kProgressBar{"progressBar", "", 120, 135, 11940, 300};
constexpr core::ControlLayout kCmdCancel{"cmdCancel", "取消", 12240, 90, 1140, 390};
constexpr core::ControlLayout kLblProgress{"lblProgress", "", 120, 570, 13260, 270};
constexpr core::ControlLayout kGridDataLook{"gridDataLook", "", 120, 930, 13260, 6150};
constexpr core::ControlLayout kLblTimeout{"lblTimeout", "每条语句的超时（秒）：", 120, 7305, 2280, 270};
constexpr core::ControlLayout kTxtTimeout{"txtTimeout", "", 2400, 7245, 900, 345};
constexpr core::ControlLayout kCmdRerun{"cmdRerun", "重新检查", 3480, 7230, 1320, 390};
constexpr core::ControlLayout kCmdSave{"cmdSave", "另存为 CSV…", 11880, 7230, 1500, 390};

// The ids start well above IDOK (1) and IDCANCEL (2), which IsDialogMessageW sends for Enter and
// Esc, so those keys cannot be taken for one of these controls.
enum ControlId { kCancel = 100, kTimeout, kRerun, kSave, kGrid };
// Posted by the session's callback, so the reports are taken from the message loop and not inside
// the callback.
constexpr UINT kReportsWaiting = WM_APP + 1;
constexpr UINT_PTR kGridTimer = 1;
constexpr long kShortestTimeout = 1, kLongestTimeout = 3600;  // seconds, as the Qt window allows

std::string systemMessage(DWORD error) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the function stores a pointer to memory of its own in `text`, hence the
  // cast of its address and the LocalFree. System texts end in a line break, which is removed; an
  // error without a text gives its number, such as "错误 5".
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = text ? text : L"";
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r')) message.pop_back();
  return message.empty() ? "错误 " + std::to_string(error) : narrow(message);
}

}  // namespace

// The callback reads hwnd() when it is called, not now. That works because the session is started
// from startRun(), after create() has made the window.
frmDataLook::frmDataLook(core::DataLookRun::Settings settings, HWND owner)
    : session_(std::move(settings), [this] { PostMessageW(hwnd(), kReportsWaiting, 0, 0); }) {
  create(L"frmDataLook", "超长数据明细", kClientWidth, kClientHeight,
         WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, WS_EX_CONTROLPARENT, owner);
  progressBar = add(PROGRESS_CLASSW, 0, kProgressBar);
  cmdCancel = add(L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, kCmdCancel, kCancel);
  lblProgress = add(L"STATIC", SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, kLblProgress);
  // With LVS_OWNERDATA the list keeps no cell text and asks for it through notifications, which
  // notify() hands to grid_.
  gridDataLook = add(WC_LISTVIEWW, WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER,
                     kGridDataLook, kGrid, 0, 0, WS_EX_CLIENTEDGE);
  grid_.attach(gridDataLook);
  lblTimeout = add(L"STATIC", SS_LEFT, kLblTimeout);
  txtTimeout = add(L"EDIT", WS_TABSTOP | ES_NUMBER | ES_AUTOHSCROLL, kTxtTimeout, kTimeout, 0, 0, WS_EX_CLIENTEDGE);
  cmdRerun = add(L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, kCmdRerun, kRerun);
  cmdSave = add(L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, kCmdSave, kSave);
  // Four digits are enough for the longest time-out, 3600; larger entries such as 9999 are clamped
  // in timeoutSeconds().
  SendMessageW(txtTimeout, EM_SETLIMITTEXT, 4, 0);
  SetWindowTextW(txtTimeout, std::to_wstring(session_.settings().timeoutSeconds).c_str());
  layOut();
  showGrid();
}

frmDataLook::~frmDataLook() {
  // The run's reports name this window: it ends before the window does.
  session_.stop();
  // The base destructor does not destroy the window, so it is done here, while grid_ is still
  // alive and before the fonts the controls use are deleted.
  destroy();
}

void frmDataLook::show() {
  ShowWindow(hwnd(), SW_SHOW);
  SetForegroundWindow(hwnd());
  SetFocus(gridDataLook);
  startRun();
}

// Does nothing during a run, so show() and the rerun button can both call it freely. The buttons
// set here stay as they are until takeReports() sees the end of the run.
void frmDataLook::startRun() {
  if (running()) return;
  session_.start(timeoutSeconds());
  showGrid();
  // A placeholder range, replaced when the number of items is known.
  SendMessageW(progressBar, PBM_SETRANGE32, 0, 1);
  SendMessageW(progressBar, PBM_SETPOS, 0, 0);
  SetWindowTextW(lblProgress, widen(core::kListingText).c_str());
  EnableWindow(cmdCancel, TRUE);
  EnableWindow(cmdRerun, FALSE);
  EnableWindow(cmdSave, FALSE);
}

void frmDataLook::takeReports() {
  const core::DataLookSession::Changes changes = session_.take();
  // The range is set before the position below, since a progress bar limits the position to its
  // range. At least 1 is used so that an empty listing still has a range that can be filled.
  if (changes.listed) {
    SendMessageW(progressBar, PBM_SETRANGE32, 0, static_cast<LPARAM>(std::max<std::size_t>(*changes.listed, 1)));
    SendMessageW(progressBar, PBM_SETPOS, 0, 0);
  }
  if (changes.added != 0) {
    SendMessageW(progressBar, PBM_SETPOS, session_.results().size(), 0);
    // The first results start the timer and later ones leave it running: results at 0, 10 and 40
    // ms share one rebuild at about 50 ms. Restarting it each time would put off the redraw while
    // results keep coming. If SetTimer fails, the flag stays false and the next batch tries again.
    if (!gridTimer_) gridTimer_ = SetTimer(hwnd(), kGridTimer, 50, nullptr) != 0;
  }
  if (changes.progress) SetWindowTextW(lblProgress, widen(*changes.progress).c_str());
  if (!changes.ended) return;
  // The last results are shown at once instead of waiting for the timer. A WM_TIMER already queued
  // merely rebuilds the grid once more.
  if (gridTimer_) KillTimer(hwnd(), kGridTimer);
  gridTimer_ = false;
  showGrid();
  // Fills the bar to its upper limit, which PBM_GETRANGE returns for FALSE. A run that ended
  // another way leaves the bar where it stopped.
  if (*changes.ended == core::DataLookRun::End::Finished)
    SendMessageW(progressBar, PBM_SETPOS, SendMessageW(progressBar, PBM_GETRANGE, FALSE, 0), 0);
  SetWindowTextW(lblProgress, widen(changes.endText).c_str());
  EnableWindow(cmdCancel, FALSE);
  EnableWindow(cmdRerun, TRUE);
  EnableWindow(cmdSave, TRUE);
}

void frmDataLook::showGrid() {
  platform::GridState& grid = grid_.state();
  grid.setDataSource(session_.table().view());
  // When the headings are the only row, an empty row is added so that one ordinary row remains
  // below the fixed one.
  if (grid.rows() == 1) grid.addItem(std::string(), 1);
  grid.fixedRows = 1;
  grid.fixedCols = 0;
  // Runs after setDataSource, which settles the number of columns; kResultWidths needs an entry
  // for each of them.
  for (int col = 0; col < grid.cols(); ++col) grid.setColWidth(col, core::kResultWidths[col]);
  grid_.show(dpi());
}

long frmDataLook::timeoutSeconds() {
  long seconds = session_.settings().timeoutSeconds;
  try {
    seconds = std::stol(windowText(txtTimeout));
  } catch (const std::exception&) {
    // An empty field keeps the time-out the window started with.
  }
  // Zero becomes 1 and 9999 becomes 3600. The result is written back, so the field shows the
  // time-out the run really uses.
  seconds = std::clamp(seconds, kShortestTimeout, kLongestTimeout);
  SetWindowTextW(txtTimeout, std::to_wstring(seconds).c_str());
  return seconds;
}

void frmDataLook::command(int id, int code, HWND control) {
  // A null control means the command came from a menu or the keyboard, not from a button, so the
  // grid gets it first.
  if (!control && grid_.command(id)) return;
  // Also drops the edit field's notifications, whose codes are not zero as BN_CLICKED is.
  if (code != BN_CLICKED) return;
  if (id == kCancel) {
    session_.cancel();
  } else if (id == kRerun) {
    startRun();
  } else if (id == kSave && !running()) {
    saveClicked();
  }
}

LRESULT frmDataLook::notify(NMHDR* header) {
  LRESULT result = 0;
  grid_.notify(header, result);
  return result;
}

bool frmDataLook::message(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  result = 0;
  switch (message) {
    case kReportsWaiting:
      takeReports();
      return true;
    case WM_TIMER:
      if (wParam != kGridTimer) return false;
      // A window timer repeats until it is killed; ending it here makes it fire once per batch,
      // and takeReports() starts it again when more results arrive.
      KillTimer(hwnd(), kGridTimer);
      gridTimer_ = false;
      showGrid();
      return true;
    case WM_CONTEXTMENU:
      if (reinterpret_cast<HWND>(wParam) != gridDataLook) return false;
      grid_.showMenu(hwnd(), lParam, {});
      return true;
    default:
      return false;
  }
}

// Closing stops the run; the window stays hidden until the next one takes its place.
void frmDataLook::close() {
  // The window is hidden and not destroyed, so the reports still on their way have somewhere to
  // go.
  session_.cancel();
  ShowWindow(hwnd(), SW_HIDE);
}

void frmDataLook::saveClicked() {
  // The buffer holds the suggested name on entry and the chosen path on return.
  wchar_t path[MAX_PATH] = L"超长数据明细.csv";
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = hwnd();
  dialog.lpstrFilter = L"CSV 文件 (*.csv)\0*.csv\0";
  dialog.lpstrFile = path;
  dialog.nMaxFile = MAX_PATH;
  dialog.lpstrTitle = L"另存为 CSV";
  dialog.lpstrDefExt = L"csv";
  // OFN_NOCHANGEDIR keeps the dialog from changing the program's current directory as the user
  // browses.
  dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
  if (GetSaveFileNameW(&dialog)) saveCsv(path);
}

// Written beside the file and moved over it, so a failed write leaves what was there.
bool frmDataLook::saveCsv(const std::wstring& path) {
  const std::string csv = session_.csv();
  // Being in the same folder, the partial file is on the same volume, so the move is a rename and
  // not a copy.
  const std::wstring part = path + L".part";
  DWORD error = ERROR_SUCCESS;
  HANDLE file = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = GetLastError();
  } else {
    DWORD written = 0;
    const BOOL wrote = WriteFile(file, csv.data(), static_cast<DWORD>(csv.size()), &written, nullptr);
    // A write can succeed and still be short, in which case there is no system error to read and
    // ERROR_WRITE_FAULT stands for it.
    if (!wrote || written != csv.size()) error = wrote ? ERROR_WRITE_FAULT : GetLastError();
    // The file is opened without sharing, so it must be closed before it can be moved. A failure
    // to close counts too, but does not replace an earlier error.
    if (!CloseHandle(file) && error == ERROR_SUCCESS) error = GetLastError();
    if (error == ERROR_SUCCESS &&
        !MoveFileExW(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      error = GetLastError();
    // The error code was saved beforehand, because DeleteFileW can change what GetLastError
    // returns.
    if (error != ERROR_SUCCESS) DeleteFileW(part.c_str());
  }
  if (error == ERROR_SUCCESS) return true;
  MessageBoxW(hwnd(), widen("无法保存文件：" + systemMessage(error)).c_str(), L"超长数据明细", MB_OK | MB_ICONWARNING);
  return false;
}

}  // namespace win32
