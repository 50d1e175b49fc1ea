// Windows command lines: joining a program and its arguments into the one text CreateProcess
// takes, quoted so that the program's C run-time splits it back into the same arguments.
//
// Plain C++ without Qt or Windows headers, so it builds and is tested everywhere; starting the
// program is program_start_windows.cpp's part.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One argument as the Microsoft C run-time (CommandLineToArgvW) reads it back: unchanged when it
// is not empty and holds no blank, tab, newline or double quote; otherwise enclosed in double
// quotes, with each double quote and the backslashes before it (or before the closing quote)
// escaped by backslashes.
std::string quoteWindowsArgument(std::string_view argument);

// The arguments quoted and joined by single blanks.
std::string windowsCommandLine(const std::vector<std::string>& arguments);

// "explorer <address>": Windows Explorer, one blank, then the address (an ordinary web address
// goes through unchanged).
std::string explorerCommandLine(const std::string& address);

}  // namespace platform
