// UTF-8 (with lone surrogates) walking and UTF-16LE conversion; see utf.h.

#include "common/utf.h"

namespace wire::utf {

namespace {

// `len` gets the bytes of a well-formed sequence at `s[0]`; for a broken one U+FFFD stands for
// its longest well-formed start (at least one byte), as Unicode recommends.
char32_t decode(std::string_view s, size_t& len) {
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = b(0);
  len = 1;
  if (c < 0x80) return c;
  size_t n;
  char32_t cp;
  // The second byte's range excludes overlong forms and values past U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
    if (c == 0xE0) lo = 0xA0;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return kReplacement;
  }
  for (size_t i = 1; i < n; ++i) {
    if (i >= s.size() || b(i) < lo || b(i) > hi) {
      len = i;
      return kReplacement;
    }
    cp = (cp << 6) | (b(i) & 0x3F);
    lo = 0x80;
    hi = 0xBF;
  }
  len = n;
  return cp;
}

void putUnit(std::vector<uint8_t>& out, char32_t u) {
  out.push_back(static_cast<uint8_t>(u & 0xFF));
  out.push_back(static_cast<uint8_t>(u >> 8));
}

}  // namespace

char32_t nextSequence(std::string_view s, size_t& pos) {
  size_t len;
  char32_t cp = decode(s.substr(pos), len);
  pos += len;
  return cp;
}

size_t sequenceLength(std::string_view s) {
  size_t len;
  decode(s, len);
  return len;
}

void append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool isAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

size_t utf16Length(std::string_view s) {
  if (isAscii(s)) return s.size();
  size_t n = 0;
  for (size_t pos = 0; pos < s.size();) n += next(s, pos) >= 0x10000 ? 2 : 1;
  return n;
}

std::string_view prefixUtf16(std::string_view s, size_t units) {
  size_t pos = 0, n = 0;
  while (pos < s.size()) {
    size_t before = pos;
    size_t w = next(s, pos) >= 0x10000 ? 2 : 1;
    if (n + w > units) return s.substr(0, before);
    n += w;
  }
  return s;
}

void appendUtf16le(std::string_view s, std::vector<uint8_t>& out) {
  out.reserve(out.size() + s.size() * 2);
  for (size_t pos = 0; pos < s.size();) {
    char32_t c = next(s, pos);
    if (c >= 0x10000) {
      c -= 0x10000;
      putUnit(out, 0xD800 + (c >> 10));
      putUnit(out, 0xDC00 + (c & 0x3FF));
    } else {
      putUnit(out, c);
    }
  }
}

std::string fromUtf16le(const uint8_t* data, size_t size) {
  std::string out;
  out.reserve(size / 2);
  size_t n = size / 2;
  for (size_t i = 0; i < n; ++i) {
    char32_t u = data[2 * i] | (data[2 * i + 1] << 8);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
      char32_t lo = data[2 * i + 2] | (data[2 * i + 3] << 8);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        append(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        ++i;
        continue;
      }
    }
    append(out, u);
  }
  return out;
}

}  // namespace wire::utf
