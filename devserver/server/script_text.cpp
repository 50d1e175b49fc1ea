// A --load script's bytes to UTF-8 by their byte-order mark; see script_text.h.

#include "server/script_text.h"

#include <cstdint>

#include "common/utf.h"

namespace devserver {

std::string scriptText(const std::string& bytes) {
  auto at = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  if (bytes.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) return bytes.substr(3);
  if (bytes.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE)
    return wire::utf::fromUtf16le(reinterpret_cast<const uint8_t*>(bytes.data()) + 2, (bytes.size() - 2) & ~size_t{1});
  if (bytes.size() >= 2 && at(0) == 0xFE && at(1) == 0xFF) {
    std::string swapped = bytes.substr(2, (bytes.size() - 2) & ~size_t{1});
    for (size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
    return wire::utf::fromUtf16le(reinterpret_cast<const uint8_t*>(swapped.data()), swapped.size());
  }
  return bytes;
}

}  // namespace devserver
