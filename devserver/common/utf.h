// The stand-in's one UTF-8 / UTF-16 codec, shared by the wire codec and the engine, so that
// engine lengths and wire bytes always agree on the same text.
//
// Text is UTF-8 extended as WTF-8 is: a lone UTF-16 surrogate, which nvarchar may hold, is kept
// as its own three-byte form, so every code unit a client sends comes back unchanged; NUL is an
// ordinary character. Malformed bytes (overlong forms, cut sequences) decode as U+FFFD, one for
// each longest well-formed start, so no input can make a walk loop or read past the end.
// Code pages (varchar) are the wire's business (tds/text_codec.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wire::utf {

inline constexpr char32_t kReplacement = 0xFFFD;

// Any sequence at `pos`, well-formed or not; next()'s general case.
char32_t nextSequence(std::string_view s, size_t& pos);

// Decodes the character (or lone surrogate) at `pos` and advances `pos` past it. Inline for
// the forms text is made of (ASCII, and the two- and three-byte forms of Chinese), since lengths,
// code pages and comparisons walk every value a row carries.
inline char32_t next(std::string_view s, size_t& pos) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = byte(pos);
  if (c < 0x80) {
    ++pos;
    return c;
  }
  auto continues = [&](size_t i) { return i < s.size() && (byte(i) & 0xC0) == 0x80; };
  // E0 and the four-byte forms have narrower second bytes; the general decoder checks them.
  if (c >= 0xE1 && c <= 0xEF && continues(pos + 1) && continues(pos + 2)) {
    char32_t cp = (char32_t(c & 0x0F) << 12) | (char32_t(byte(pos + 1) & 0x3F) << 6) | (byte(pos + 2) & 0x3F);
    pos += 3;
    return cp;
  }
  if (c >= 0xC2 && c <= 0xDF && continues(pos + 1)) {
    char32_t cp = (char32_t(c & 0x1F) << 6) | (byte(pos + 1) & 0x3F);
    pos += 2;
    return cp;
  }
  return nextSequence(s, pos);
}
// Bytes of the sequence (or of the malformed start) at `s[0]`, at least 1.
size_t sequenceLength(std::string_view s);
void append(std::string& out, char32_t c);

bool isAscii(std::string_view s);

// UTF-16 code units (what LEN and nvarchar lengths count).
size_t utf16Length(std::string_view s);
// The longest prefix of at most `units` UTF-16 units, never splitting a character.
std::string_view prefixUtf16(std::string_view s, size_t units);

// UTF-16LE, as names, messages and nvarchar values travel.
void appendUtf16le(std::string_view s, std::vector<uint8_t>& out);
// From UTF-16LE; surrogate pairs join, lone surrogates are kept; an odd last byte is ignored.
std::string fromUtf16le(const uint8_t* data, size_t size);

}  // namespace wire::utf
