// modLogin::Main, kept apart from the login state so the state's library needs no widgets.
#include <memory>

#include "check/frm_update.h"
#include "db/driver_preload.h"
#include "login/frm_login.h"
#include "platform/after_paint.h"
#include "startup/mod_login.h"

namespace modLogin {

void Main() {
  cn = std::make_unique<db::Connection>();
  frmLogin& login = frmLogin::instance();
  login.show();
  // While the user types: the driver and the check window's fonts, which the first OK would
  // otherwise wait for. The check window itself is still created by the first entry added.
  platform::afterFirstPaint(login, [] {
    db::PreloadDriver();
    frmUpdate::prepareFonts();
  });
}

}  // namespace modLogin
