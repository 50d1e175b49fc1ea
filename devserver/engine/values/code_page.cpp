// Code pages other than 936 through the tables common/code_page_tables.h builds; see
// code_page.h. Code page 936 keeps cp936.cpp's.

#include "engine/values/code_page.h"

#include "common/code_page_tables.h"
#include "common/collation.h"
#include "engine/values/cp936.h"
#include "engine/values/text.h"

namespace engine::codepage {

namespace {

using wire::codepage::Tables;

const Tables* tablesOf(int cp) {
  const Tables* t = wire::codepage::tablesOf("CP" + std::to_string(cp));
  return t ? t : wire::codepage::tablesOf("CP1252");
}

// Bytes of `c` in the code page, 0 where it has none.
int width(const Tables* t, char32_t c) {
  if (c < 0x80) return 1;
  if (c >= 0x10000 || c == wire::utf::kReplacement) return 0;
  uint16_t bytes = t->encode[c];
  return bytes == 0 ? 0 : bytes < 0x100 ? 1 : 2;
}

bool isAscii(std::string_view s) {
  for (char ch : s)
    if (static_cast<unsigned char>(ch) >= 0x80) return false;
  return true;
}

}  // namespace

int of(const tsql::DataType& t) {
  return t.collation == 0 ? kServer : wire::codePageOf(wire::unpackCollation(t.collation));
}

size_t length(int cp, std::string_view utf8) {
  if (cp == kServer) return cp936::length(utf8);
  if (cp == wire::kUtf8CodePage || isAscii(utf8)) return utf8.size();
  const Tables* t = tablesOf(cp);
  size_t n = 0;
  for (size_t pos = 0; pos < utf8.size();) {
    int w = width(t, text::next(utf8, pos));
    n += w == 0 ? 1 : w;
  }
  return n;
}

size_t lengthIfRepresentable(int cp, std::string_view utf8) {
  if (cp == kServer) return cp936::lengthIfRepresentable(utf8);
  if (cp == wire::kUtf8CodePage || isAscii(utf8)) return utf8.size();
  const Tables* t = tablesOf(cp);
  size_t n = 0;
  for (size_t pos = 0; pos < utf8.size();) {
    int w = width(t, text::next(utf8, pos));
    if (w == 0) return std::string_view::npos;
    n += w;
  }
  return n;
}

std::string toRepertoire(int cp, std::string_view utf8) {
  if (cp == kServer) return cp936::toRepertoire(utf8);
  if (cp == wire::kUtf8CodePage || isAscii(utf8)) return std::string(utf8);
  const Tables* t = tablesOf(cp);
  std::string out;
  out.reserve(utf8.size());
  for (size_t pos = 0; pos < utf8.size();) {
    size_t start = pos;
    if (width(t, text::next(utf8, pos)) == 0) out.push_back('?');
    else out.append(utf8.substr(start, pos - start));
  }
  return out;
}

std::string_view prefix(int cp, std::string_view utf8, size_t bytes) {
  if (cp == kServer) return cp936::prefix(utf8, bytes);
  const Tables* t = cp == wire::kUtf8CodePage ? nullptr : tablesOf(cp);
  size_t n = 0;
  for (size_t pos = 0; pos < utf8.size();) {
    size_t start = pos;
    char32_t c = text::next(utf8, pos);
    int w = t ? width(t, c) : static_cast<int>(pos - start);
    n += w == 0 ? 1 : w;
    if (n > bytes) return utf8.substr(0, start);
  }
  return utf8;
}

std::string toBytes(int cp, std::string_view utf8) {
  if (cp == kServer) return cp936::toBytes(utf8);
  if (cp == wire::kUtf8CodePage || isAscii(utf8)) return std::string(utf8);
  const Tables* t = tablesOf(cp);
  std::string out;
  for (size_t pos = 0; pos < utf8.size();) {
    char32_t c = text::next(utf8, pos);
    uint16_t bytes = c < 0x80 ? static_cast<uint16_t>(c) : width(t, c) == 0 ? '?' : t->encode[c];
    if (bytes >= 0x100) out.push_back(static_cast<char>(bytes >> 8));
    out.push_back(static_cast<char>(bytes & 0xFF));
  }
  return out;
}

std::string fromBytes(int cp, std::string_view bytes) {
  if (cp == kServer) return cp936::fromBytes(bytes);
  if (cp == wire::kUtf8CodePage || isAscii(bytes)) return std::string(bytes);
  const Tables* t = tablesOf(cp);
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    auto b = static_cast<uint8_t>(bytes[i]);
    char32_t c = t->single[b];
    if (c == wire::codepage::kLead) {
      char16_t pair = i + 1 < bytes.size() ? t->pair[b << 8 | static_cast<uint8_t>(bytes[i + 1])]
                                           : wire::codepage::kInvalidPair;
      c = pair == wire::codepage::kInvalidPair ? U'?' : pair;
      if (pair != wire::codepage::kInvalidPair) ++i;
    }
    if (c == wire::codepage::kInvalid) c = U'?';
    text::append(out, c);
  }
  return out;
}

}  // namespace engine::codepage
