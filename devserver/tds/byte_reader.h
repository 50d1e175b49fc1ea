// A bounded cursor over received bytes: the one place where the codec reads integers.
//
// Every read checks what is left. A read that runs past the end does not throw; it records
// how many bytes were missing and makes every later read fail too, so a decoder can read a
// whole structure and check `short_()` once. Integers are little-endian unless named BE.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace tds {

using ByteSpan = std::span<const uint8_t>;

class ByteReader {
 public:
  explicit ByteReader(ByteSpan bytes) : bytes_(bytes) {}

  std::size_t position() const { return pos_; }
  std::size_t remaining() const { return short_() ? 0 : bytes_.size() - pos_; }
  bool atEnd() const { return !short_() && pos_ == bytes_.size(); }
  // True once a read ran past the end; `missing()` says by how many bytes at least.
  bool short_() const { return missing_ != 0; }
  std::size_t missing() const { return missing_; }

  bool has(std::size_t n) {
    if (short_()) return false;
    if (bytes_.size() - pos_ >= n) return true;
    missing_ = n - (bytes_.size() - pos_);
    return false;
  }

  uint8_t u8() {
    if (!has(1)) return 0;
    return bytes_[pos_++];
  }
  uint16_t u16() { return static_cast<uint16_t>(le(2)); }
  uint32_t u32() { return static_cast<uint32_t>(le(4)); }
  uint64_t u64() { return le(8); }
  uint16_t u16be() {
    if (!has(2)) return 0;
    uint16_t v = static_cast<uint16_t>((bytes_[pos_] << 8) | bytes_[pos_ + 1]);
    pos_ += 2;
    return v;
  }
  uint32_t u32be() {
    if (!has(4)) return 0;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | bytes_[pos_ + i];
    pos_ += 4;
    return v;
  }
  // Little-endian unsigned integer of 1..8 bytes.
  uint64_t le(std::size_t n) {
    if (!has(n)) return 0;
    uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v |= static_cast<uint64_t>(bytes_[pos_ + i]) << (8 * i);
    pos_ += n;
    return v;
  }
  // The next `n` bytes (empty and short when fewer are left).
  ByteSpan take(std::size_t n) {
    if (!has(n)) return {};
    ByteSpan s = bytes_.subspan(pos_, n);
    pos_ += n;
    return s;
  }
  void skip(std::size_t n) { take(n); }

 private:
  ByteSpan bytes_;
  std::size_t pos_ = 0;
  std::size_t missing_ = 0;
};

}  // namespace tds
