// The program start on Windows: CreateProcessW with the show-window value in the start-up
// information, as a command line rather than through the shell. Needs only the Windows API, so
// the core builds and is tested without Qt; the Linux start is program_start.cpp.
#include "platform/program_start.h"

#include <windows.h>

#include <string>

#include "platform/command_line.h"
#include "platform/run_time_error.h"

namespace platform {
namespace {

std::wstring Widen(const std::string& utf8) {
  if (utf8.empty()) return {};
  int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

}  // namespace

void startProgram(const std::string& commandLine, int showWindow) {
  // CreateProcessW may write into the command line, so it gets a copy of its own.
  std::wstring line = Widen(commandLine);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(showWindow);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    throw RunTimeError(kErrFileNotFound, "文件未找到");
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

void openAddress(const std::string& address) {
  startProgram(explorerCommandLine(address), kShowMinimizedActive);
}

}  // namespace platform
