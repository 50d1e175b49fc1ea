// Code page 936 widths from a table of the Basic Multilingual Plane, built once from the code
// page's tables (common/code_page_tables.h) when first needed; see cp936.h.

#include "engine/values/cp936.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>

#include "common/code_page_tables.h"
#include "engine/values/text.h"

namespace engine::cp936 {
namespace {

// Width in bytes of every BMP character, 0 where code page 936 has no form. The code page has
// no characters beyond the BMP. Filled once (a function-local static: no lock afterwards).
using Widths = std::array<uint8_t, 0x10000>;

Widths buildWidths() {
  Widths w{};
  for (char32_t c = 0; c < 0x80; ++c) w[c] = 1;
  const wire::codepage::Tables* tables = wire::codepage::tablesOf("CP936");
  if (!tables) return w;
  for (char32_t c = 0x80; c < 0x10000; ++c) {
    if (c == 0xFFFD) continue;
    uint16_t bytes = tables->encode[c];
    w[c] = bytes == 0 ? 0 : bytes < 0x100 ? 1 : 2;
  }
  return w;
}

const Widths& widths() {
  static const Widths w = buildWidths();
  return w;
}

// 0 = not representable, else the width in bytes.
int width(char32_t c) {
  if (c < 0x80) return 1;
  return c < 0x10000 ? widths()[c] : 0;
}

bool isAscii(std::string_view s) {
  for (char ch : s) {
    if (static_cast<unsigned char>(ch) >= 0x80) return false;
  }
  return true;
}

}  // namespace

size_t length(std::string_view utf8) {
  if (isAscii(utf8)) return utf8.size();
  size_t n = 0;
  for (size_t pos = 0; pos < utf8.size();) {
    int w = width(text::next(utf8, pos));
    n += w == 0 ? 1 : w;
  }
  return n;
}

// Every row a report writes into a varchar column comes through here: the table is fetched
// once a value rather than once a character.
size_t lengthIfRepresentable(std::string_view utf8) {
  if (isAscii(utf8)) return utf8.size();
  const Widths& table = widths();
  size_t n = 0;
  for (size_t pos = 0; pos < utf8.size();) {
    char32_t c = text::next(utf8, pos);
    int w = c < 0x10000 ? table[c] : 0;
    if (w == 0) return std::string_view::npos;
    n += w;
  }
  return n;
}

std::string toRepertoire(std::string_view utf8) {
  if (isAscii(utf8)) return std::string(utf8);
  std::string out;
  out.reserve(utf8.size());
  for (size_t pos = 0; pos < utf8.size();) {
    size_t start = pos;
    char32_t c = text::next(utf8, pos);
    if (width(c) == 0) {
      out.push_back('?');
    } else {
      out.append(utf8.substr(start, pos - start));
    }
  }
  return out;
}

std::string_view prefix(std::string_view utf8, size_t bytes) {
  size_t n = 0;
  for (size_t pos = 0; pos < utf8.size();) {
    size_t start = pos;
    int w = width(text::next(utf8, pos));
    n += w == 0 ? 1 : w;
    if (n > bytes) return utf8.substr(0, start);
  }
  return utf8;
}

namespace {

// `in` through a fresh iconv descriptor from `from` to `to`; each byte or character iconv cannot
// take becomes `replacement`. Rare (conversions between varchar and varbinary), so no cache.
std::string throughIconv(std::string_view in, const char* to, const char* from, std::string_view replacement) {
  std::string out;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
  char* inPtr = const_cast<char*>(in.data());
  size_t inLeft = in.size();
  char buf[256];
  while (inLeft > 0) {
    char* outPtr = buf;
    size_t outLeft = sizeof buf;
    size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    out.append(buf, sizeof buf - outLeft);
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      // One bad byte (or, from UTF-8, one whole character) is replaced and skipped.
      size_t skip = 1;
      if (std::string_view(from) == "UTF-8") {
        size_t pos = static_cast<size_t>(inPtr - in.data());
        text::next(in, pos);
        skip = pos - static_cast<size_t>(inPtr - in.data());
      }
      skip = std::min(skip, inLeft);
      inPtr += skip;
      inLeft -= skip;
      out.append(replacement);
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace

std::string toBytes(std::string_view utf8) {
  if (isAscii(utf8)) return std::string(utf8);
  return throughIconv(utf8, "CP936", "UTF-8", "?");
}

std::string fromBytes(std::string_view bytes) {
  if (isAscii(bytes)) return std::string(bytes);
  return throughIconv(bytes, "UTF-8", "CP936", "?");
}

}  // namespace engine::cp936
