// The Win32 program's entry: the common controls, modLogin::Main inside the guard (it creates
// the connection object and shows the login window), the message loop with the dialog keys.
#include <windows.h>
#include <commctrl.h>

#include <memory>

#include "startup/mod_login.h"
#include "win32/form.h"
#include "win32/frm_login.h"

namespace modLogin {

void Main() {
  cn = std::make_unique<db::Connection>();
  win32::frmLogin::instance().show();
}

}  // namespace modLogin

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  win32::guard([] { modLogin::Main(); });
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (win32::dialogMessage(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  platform::endProgram(static_cast<int>(message.wParam));
}
