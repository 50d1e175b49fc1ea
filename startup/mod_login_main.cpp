// modLogin::Main, kept apart from the login state so the state's library needs no widgets.
#include <memory>

#include "login/frm_login.h"
#include "startup/mod_login.h"

namespace modLogin {

void Main() {
  cn = std::make_unique<db::Connection>();
  frmLogin::instance().show();
}

}  // namespace modLogin
