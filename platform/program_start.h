// Starting an external program for an address: "explorer <address>" minimized on Windows,
// `xdg-open <address>` elsewhere, as an argument vector (never through a shell), detached.
#pragma once

#include <string>

namespace platform {

// Returns at once; throws RunTimeError (kErrFileNotFound) when the program cannot be started.
void openAddress(const std::string& address);

}  // namespace platform
