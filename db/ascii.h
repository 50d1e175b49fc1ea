// Comparing keywords and names without regard to ASCII case, as ADO and OLE DB do; the same on
// every compiler (POSIX strcasecmp is not in MSVC's library).
#pragma once

#include <string_view>

namespace db {

inline bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace db
