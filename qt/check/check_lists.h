// The Qt check window as the login window reaches it: the core's CheckLists, nothing more.
#pragma once

#include "core/login_window.h"

namespace qtshell {

// The one check window's lists, the window created hidden on the first call.
core::CheckLists& checkWindowLists();

}  // namespace qtshell
