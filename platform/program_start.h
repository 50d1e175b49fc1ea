// Starting an external program for an address, detached: on Windows the command line
// "explorer <address>" shown minimized and active (program_start_windows.cpp, no Qt), elsewhere
// `xdg-open <address>` as an argument vector (program_start.cpp). Never through a shell.
#pragma once

#include <string>

namespace platform {

// Returns at once; throws RunTimeError (kErrFileNotFound) when the program cannot be started.
void openAddress(const std::string& address);

#ifdef _WIN32
// The show-window value of a program start that shows the new window minimized and active.
inline constexpr int kShowMinimizedActive = 2;  // SW_SHOWMINIMIZED

// Starts `commandLine` (UTF-8) as a new process with `showWindow` as its show-window value,
// found on the program search path, and does not wait for it; throws RunTimeError
// (kErrFileNotFound) when it cannot be started.
void startProgram(const std::string& commandLine, int showWindow);
#endif

}  // namespace platform
