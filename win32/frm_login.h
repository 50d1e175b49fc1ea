// The login window in Win32: server name and SA password; what OK and Cancel do is the core's
// (core/login_window.h). This class holds the controls, their layout from the core's table and
// the wiring of the buttons.
//
// It exists once, from start-up to the end of the run. It has a hidden owner window, which keeps
// it out of the task bar as the layout asks.
#pragma once

#include "core/login_window.h"
#include "win32/form.h"

namespace win32 {

class frmLogin : public Form, private core::LoginView {
 public:
  static frmLogin& instance();
  void show();

 private:
  frmLogin();

  void command(int id, int code, HWND control) override;
  void paint(HDC dc) override;
  bool message(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  void close() override;
  LRESULT defaultId() override;

  // core::LoginView
  std::string txtServerNameText() override;
  std::string txtPasswordText() override;
  void showMessage(const std::string& text) override;
  void hide() override;
  core::CheckLists& checkWindow() override;

  HWND owner_ = nullptr;
  HWND txtUserName = nullptr;
  HWND txtPassword = nullptr;
  HWND cmdOK = nullptr;
  HWND cmdCancel = nullptr;
  HWND txtServerName = nullptr;
  HWND lblLabels[4] = {};  // element 2 does not exist
  HWND Label1 = nullptr;
  HBITMAP picture_ = nullptr;
  bool painted_ = false;
};

}  // namespace win32
