// Appending integers to an outgoing buffer: the one place where the codec writes them.
//
// Little-endian unless named BE. Buffers are plain byte vectors owned by the caller, so an
// encoder appends to whatever message is being built without copying.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace tds {

using Bytes = std::vector<uint8_t>;

inline void putU8(Bytes& out, uint8_t v) { out.push_back(v); }
inline void putLe(Bytes& out, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void putU16(Bytes& out, uint16_t v) { putLe(out, v, 2); }
inline void putU32(Bytes& out, uint32_t v) { putLe(out, v, 4); }
inline void putU64(Bytes& out, uint64_t v) { putLe(out, v, 8); }
inline void putU16be(Bytes& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
inline void putU32be(Bytes& out, uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void putBytes(Bytes& out, std::span<const uint8_t> b) { out.insert(out.end(), b.begin(), b.end()); }
inline void putDouble(Bytes& out, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  putU64(out, bits);
}
inline void putFloat(Bytes& out, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  putU32(out, bits);
}
// Overwrites a little-endian USHORT already in the buffer (a length known only afterwards).
inline void patchU16(Bytes& out, std::size_t at, uint16_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace tds
