// The failure convention without a window system: the text of the run-time error box, the
// program's title on every box, ending the program, and the guard every event handler runs in.
//
// Each shell shows the box its own way; what the box says, and that the program then ends with
// status 1, is decided here once.
#pragma once

#include <exception>
#include <string>

#include "platform/run_time_error.h"

namespace platform {

// The caption of every message box the program shows.
inline constexpr char kProgramTitle[] = "建立年度帐检测工具";

// UTF-8: "实时错误 '<number>':" (a negative number followed by its hexadecimal HRESULT), a
// blank line, then the description.
std::string runTimeErrorMessage(long number, const std::string& description);

// Ends the process at once with `status`: no window is closed, no destructor runs.
[[noreturn]] void endProgram(int status);

// Runs `handler`; whatever it throws goes to `showErrorBox(number, description)`, which shows
// the modal box and returns when it is closed, and the program then ends with status 1.
template <class Handler, class ShowErrorBox>
void guardWith(Handler&& handler, ShowErrorBox&& showErrorBox) noexcept {
  long number = kErrProviderGeneric;
  std::string description;
  try {
    handler();
    return;
  } catch (const RunTimeError& e) {
    number = e.number();
    description = e.description();
  } catch (const std::exception& e) {
    description = e.what();
  } catch (...) {
    description = "unknown error";
  }
  try {
    showErrorBox(number, description);
  } catch (...) {
    // A box that cannot be shown still ends the program as a failure.
  }
  endProgram(1);
}

}  // namespace platform
