// The Win32 check window: its controls from the core's layout table, the result grid over a
// list view, and the wiring of its three handlers (a pick in the normal list, the compare
// button, the support link) to the core.
//
// No button is the window's default: Enter presses the compare button only while it has the
// focus, and Esc (IDCANCEL from the dialog keys) does nothing.
#include "win32/frm_update.h"

#include <commctrl.h>

#include "core/layout.h"
#include "win32/frm_data_look.h"

namespace win32 {
namespace {

namespace layout = core::checkLayout;

enum ControlId { kCmdUpdate = 100, kComboDatabase, kComboYSdata, kLabel6, kGrid };
constexpr int kMnuDataLook = 0xE200;  // the grid menu's "查看超长数据…"

std::wstring listText(HWND list, LRESULT index) {
  const LRESULT length = SendMessageW(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length == CB_ERR) throw platform::RunTimeError(381, "无效的属性数组索引");
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(length));
  return text;
}

}  // namespace

frmUpdate& frmUpdate::instance() {
  static std::unique_ptr<frmUpdate> window(new frmUpdate);
  return *window;
}

frmUpdate::frmUpdate() {
  create(L"frmUpdate", layout::kTitle, layout::kClientWidth, layout::kClientHeight,
         WS_OVERLAPPEDWINDOW, WS_EX_CONTROLPARENT, nullptr);
  const int f1Left = layout::frameStep1.left, f1Top = layout::frameStep1.top;
  const int f4Left = layout::frameStep4.left, f4Top = layout::frameStep4.top;
  frameStep1 = add(L"BUTTON", BS_GROUPBOX, layout::frameStep1);
  labelStep1 = add(L"STATIC", SS_LEFT, layout::labelStep1, 0, f1Left, f1Top);
  MSHFlexGrid1_ = add(WC_LISTVIEWW,
                      WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER,
                      layout::MSHFlexGrid1, kGrid, 0, 0, WS_EX_CLIENTEDGE);
  grid_.attach(MSHFlexGrid1_);
  Label5 = add(L"STATIC", SS_LEFT, layout::Label5);
  Label6 = add(L"STATIC", SS_LEFT | SS_NOTIFY, layout::Label6, kLabel6);
  Label3 = add(L"STATIC", SS_LEFT, layout::Label3);
  frameStep4 = add(L"BUTTON", BS_GROUPBOX, layout::frameStep4);
  cmdUpdate = add(L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, layout::cmdUpdate, kCmdUpdate, f4Left, f4Top);
  // Editable drop-down lists, entries in the order added.
  constexpr DWORD kList = WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL;
  comboDatabase = add(WC_COMBOBOXW, kList, layout::comboDatabase, kComboDatabase, f4Left, f4Top);
  comboYSdata = add(WC_COMBOBOXW, kList, layout::comboYSdata, kComboYSdata, f4Left, f4Top);
  Label1 = add(L"STATIC", SS_LEFT, layout::Label1, 0, f4Left, f4Top);
  Label2 = add(L"STATIC", SS_LEFT, layout::Label2, 0, f4Left, f4Top);
  // Frames lie beneath what they hold; they take no focus, so the Tab order stays as made.
  for (HWND frame : {frameStep4, frameStep1})
    SetWindowPos(frame, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  layOut();
  showGrid();
  core::CheckView& view = *this;
  core_ = std::make_unique<core::CheckWindow>(view);
}

frmUpdate::~frmUpdate() = default;

void frmUpdate::addEntries(const std::vector<std::string>& names) {
  std::vector<std::wstring> texts;
  texts.reserve(names.size());
  std::size_t bytes = 0;
  for (const std::string& name : names) {
    texts.push_back(widen(name));
    bytes += (texts.back().size() + 1) * sizeof(wchar_t);
  }
  for (HWND list : {comboDatabase, comboYSdata}) {
    // One redraw for the whole listing, storage reserved up front.
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, CB_INITSTORAGE, texts.size(), bytes);
    for (const std::wstring& text : texts) {
      if (SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())) < 0)
        throw platform::RunTimeError(7, "内存不足");
    }
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
  }
}

void frmUpdate::show() {
  ShowWindow(hwnd(), SW_SHOW);
  SetForegroundWindow(hwnd());
  // The focus starts in the grid, the first control in the tab order that takes it.
  SetFocus(MSHFlexGrid1_);
}

void frmUpdate::command(int id, int code, HWND control) {
  if (!control && grid_.command(id)) return;
  if (!control && id == kMnuDataLook) {
    DataLook_Click();
  } else if (id == kComboDatabase && code == CBN_SELCHANGE) {
    const LRESULT index = SendMessageW(comboDatabase, CB_GETCURSEL, 0, 0);
    if (index != CB_ERR) core_->comboDatabase_Click(static_cast<std::int16_t>(index));
  } else if (id == kCmdUpdate && code == BN_CLICKED) {
    core_->cmdUpdate_Click();
  } else if (id == kLabel6 && code == STN_CLICKED) {
    core_->Label6_Click();
  }
}

LRESULT frmUpdate::notify(NMHDR* header) {
  LRESULT result = 0;
  grid_.notify(header, result);
  return result;
}

bool frmUpdate::message(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (message != WM_CONTEXTMENU || reinterpret_cast<HWND>(wParam) != MSHFlexGrid1_) return false;
  grid_.showMenu(hwnd(), lParam, {{kMnuDataLook, "查看超长数据…", core_->hasColumnLines()}});
  result = 0;
  return true;
}

void frmUpdate::DataLook_Click() {
  // The menu item is greyed without a column line; a command sent anyway does nothing.
  if (!core_->hasColumnLines()) return;
  dataLook_.reset();
  dataLook_ = std::make_unique<frmDataLook>(core_->dataLookSettings(60), hwnd());
  dataLook_->show();
}

// Closing the check window ends the program.
void frmUpdate::close() { PostQuitMessage(0); }

std::string frmUpdate::comboYSdataText() { return windowText(comboYSdata); }
std::string frmUpdate::comboDatabaseText() { return windowText(comboDatabase); }
std::string frmUpdate::comboDatabaseItem(std::int16_t index) {
  return narrow(listText(comboDatabase, index));
}

void frmUpdate::setFixedRows(int count) {
  grid_.state().fixedRows = count < 0 ? 0 : count;
  showGrid();
}

void frmUpdate::setFixedCols(int count) { grid_.state().fixedCols = count < 0 ? 0 : count; }

void frmUpdate::setCols(int count) {
  grid_.state().setCols(count);
  showGrid();
}

void frmUpdate::setColWidth(int col, int twips) {
  grid_.state().setColWidth(col, twips);
  showGrid();
}

void frmUpdate::setDataSource(std::shared_ptr<const platform::GridSource> source) {
  grid_.state().setDataSource(std::move(source));
  showGrid();
}

void frmUpdate::addItem(const std::string& text, std::int16_t index) {
  grid_.state().addItem(text, index);
  showGrid();
}

int frmUpdate::rows() const { return grid_.state().rows(); }

}  // namespace win32
