// Text helpers with the classic run-time's exact rules.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Removes leading and trailing U+0020 spaces only; tabs, full-width blanks and inner spaces stay.
inline std::string trimSpaces(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace platform
