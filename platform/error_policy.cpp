// The run-time error text and the program's end; see error_policy.h. Nothing is logged.
#include "platform/error_policy.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace platform {

std::string runTimeErrorMessage(long number, const std::string& description) {
  std::string shown = std::to_string(number);
  if (number < 0) {
    // HRESULTs read best in hexadecimal: -2147217843 is 80040e4d.
    const auto bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(number));
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(bits));
    shown += " (" + std::string(hex) + ")";
  }
  return "实时错误 '" + shown + "':\n\n" + description;
}

void endProgram(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace platform
