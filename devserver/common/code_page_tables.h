// The tables of a single- or double-byte Windows code page: every BMP character's bytes and
// every byte's and byte pair's character, asked of iconv once per process and code page. The
// codec writes varchar values through them, the engine measures and limits varchar text by them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace wire::codepage {

// A byte's character in Tables::single: kLead for a lead byte, kInvalid where it is none.
inline constexpr char32_t kLead = 0x110000;
inline constexpr char32_t kInvalid = 0x110001;
// A byte pair that is no character, in Tables::pair.
inline constexpr char16_t kInvalidPair = 0;

struct Tables {
  // A character's bytes: 0 where the code page lacks it, below 0x100 one byte, else lead byte
  // above trail byte. (U+0000 is ASCII and never looked up.)
  std::array<uint16_t, 0x10000> encode{};
  // A byte's character: kLead for a lead byte, kInvalid where the byte is no character.
  std::array<char32_t, 0x100> single{};
  // A lead and trail byte's character, kInvalidPair where the pair is none; [lead << 8 | trail].
  std::array<char16_t, 0x10000> pair{};
};

// The tables of `iconvName` ("CP1255"), built on first use and kept for the process; read
// without a lock. nullptr for "UTF-8", which needs none, and for a name iconv does not know.
const Tables* tablesOf(const std::string& iconvName);

}  // namespace wire::codepage
