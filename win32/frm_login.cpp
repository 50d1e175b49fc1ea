// The Win32 login window: its controls from the core's layout table, and the wiring of its two
// buttons to the core's handlers. Enter and Esc press OK and Cancel through the dialog keys of
// the message loop (IDOK, IDCANCEL).
#include "win32/frm_login.h"

#include <memory>

#include "core/layout.h"
#include "db/driver_preload.h"
#include "win32/frm_update.h"
#include "win32/resources.h"

namespace win32 {
namespace {

namespace layout = core::loginLayout;
constexpr DWORD kTextBox = WS_TABSTOP | ES_AUTOHSCROLL;
constexpr UINT kPreloadDriver = WM_APP + 1;

}  // namespace

frmLogin& frmLogin::instance() {
  static std::unique_ptr<frmLogin> window(new frmLogin);
  return *window;
}

frmLogin::frmLogin() {
  // A fixed dialog frame with the system menu and close box only.
  owner_ = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  create(L"frmLogin", layout::kTitle, layout::kClientWidth, layout::kClientHeight,
         WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, owner_);
  picture_ = static_cast<HBITMAP>(LoadImageW(GetModuleHandleW(nullptr),
                                             MAKEINTRESOURCEW(kBackgroundPicture), IMAGE_BITMAP, 0,
                                             0, LR_CREATEDIBSECTION));

  txtUserName = add(L"EDIT", kTextBox, layout::txtUserName, 0, 0, 0, WS_EX_CLIENTEDGE);
  txtPassword = add(L"EDIT", kTextBox | ES_PASSWORD, layout::txtPassword, 0, 0, 0, WS_EX_CLIENTEDGE);
  SendMessageW(txtPassword, EM_SETPASSWORDCHAR, static_cast<WPARAM>(layout::kPasswordCharacter), 0);
  cmdOK = add(L"BUTTON", WS_TABSTOP | BS_DEFPUSHBUTTON, layout::cmdOK, IDOK);
  cmdCancel = add(L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, layout::cmdCancel, IDCANCEL);
  txtServerName = add(L"EDIT", kTextBox, layout::txtServerName, 0, 0, 0, WS_EX_CLIENTEDGE);
  SetWindowTextW(txtServerName, widen(core::initialServerName()).c_str());
  lblLabels[3] = add(L"STATIC", SS_LEFT, layout::lblLabels3);
  lblLabels[0] = add(L"STATIC", SS_LEFT, layout::lblLabels0);
  lblLabels[1] = add(L"STATIC", SS_LEFT, layout::lblLabels1);
  Label1 = add(L"STATIC", SS_LEFT, layout::Label1);
  layOut();
}

void frmLogin::show() {
  ShowWindow(hwnd(), SW_SHOW);
  SetFocus(txtUserName);
}

void frmLogin::command(int id, int code, HWND) {
  if (code != BN_CLICKED) return;
  if (id == IDOK) core::cmdOK_Click(*this);
  if (id == IDCANCEL) core::cmdCancel_Click();
}

void frmLogin::paint(HDC dc) {
  // Once the window is on screen, while the user types: the ODBC driver, which the first OK
  // would otherwise wait for. Posted, so that the first paint is not held up by it.
  if (!painted_) PostMessageW(hwnd(), kPreloadDriver, 0, 0);
  painted_ = true;
  if (!picture_) return;
  // Drawn at its own size at 96 dpi, scaled with the twips elsewhere.
  BITMAP bitmap{};
  GetObjectW(picture_, sizeof bitmap, &bitmap);
  HDC source = CreateCompatibleDC(dc);
  HGDIOBJ before = SelectObject(source, picture_);
  SetStretchBltMode(dc, HALFTONE);
  StretchBlt(dc, 0, 0, MulDiv(bitmap.bmWidth, dpi(), 96), MulDiv(bitmap.bmHeight, dpi(), 96),
             source, 0, 0, bitmap.bmWidth, bitmap.bmHeight, SRCCOPY);
  SelectObject(source, before);
  DeleteDC(source);
}

bool frmLogin::message(UINT message, WPARAM, LPARAM, LRESULT& result) {
  if (message != kPreloadDriver) return false;
  db::PreloadDriver();
  result = 0;
  return true;
}

// Closing the login window ends the program: no other window exists yet.
void frmLogin::close() { platform::endProgram(0); }

LRESULT frmLogin::defaultId() { return MAKELONG(IDOK, DC_HASDEFID); }

std::string frmLogin::txtServerNameText() { return windowText(txtServerName); }
std::string frmLogin::txtPasswordText() { return windowText(txtPassword); }

void frmLogin::showMessage(const std::string& text) { win32::showMessage(hwnd(), text, 0); }

void frmLogin::hide() { ShowWindow(hwnd(), SW_HIDE); }

core::CheckLists& frmLogin::checkWindow() { return frmUpdate::instance(); }

}  // namespace win32
