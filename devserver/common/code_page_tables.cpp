// Building a code page's tables through iconv; see code_page_tables.h.

#include "common/code_page_tables.h"

#include <iconv.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>

#include "common/utf.h"

namespace wire::codepage {

namespace {

// The bytes or character iconv makes of one input, or nothing.
std::string convertOne(iconv_t cd, std::string in, bool* incomplete = nullptr) {
  char out[8];
  char* inPtr = in.data();
  size_t inLeft = in.size();
  char* outPtr = out;
  size_t outLeft = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  if (incomplete) *incomplete = r == static_cast<size_t>(-1) && errno == EINVAL;
  if (r == static_cast<size_t>(-1) || inLeft != 0) return {};
  // Code pages with combining marks (1255, 1258) hold a letter back until the end.
  iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
  return std::string(out, sizeof out - outLeft);
}

char32_t onlyCharacter(const std::string& utf8) {
  if (utf8.empty()) return kInvalid;
  size_t pos = 0;
  char32_t c = utf::next(utf8, pos);
  return pos == utf8.size() ? c : kInvalid;
}

std::unique_ptr<Tables> buildTables(const char* iconvName) {
  iconv_t to = iconv_open(iconvName, "UTF-8");
  iconv_t from = iconv_open("UTF-8", iconvName);
  const iconv_t failed = reinterpret_cast<iconv_t>(-1);
  if (to == failed || from == failed) {
    if (to != failed) iconv_close(to);
    if (from != failed) iconv_close(from);
    return nullptr;
  }
  auto tables = std::make_unique<Tables>();
  for (char32_t c = 0x80; c < 0x10000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string in;
    utf::append(in, c);
    std::string bytes = convertOne(to, in);
    auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
    if (bytes.size() == 1) tables->encode[c] = byte(0);
    if (bytes.size() == 2) tables->encode[c] = static_cast<uint16_t>(byte(0) << 8 | byte(1));
  }
  for (unsigned b = 0; b < 0x100; ++b) {
    bool incomplete = false;
    std::string utf8 = convertOne(from, std::string(1, static_cast<char>(b)), &incomplete);
    tables->single[b] = incomplete ? kLead : onlyCharacter(utf8);
    if (!incomplete) continue;
    for (unsigned t = 0; t < 0x100; ++t) {
      char32_t c = onlyCharacter(convertOne(from, {static_cast<char>(b), static_cast<char>(t)}));
      tables->pair[b << 8 | t] = c < 0x10000 ? static_cast<char16_t>(c) : kInvalidPair;
    }
  }
  iconv_close(to);
  iconv_close(from);
  return tables;
}

// Windows' code page 936 maps the Private Use Area to GBK's user-defined rows, which iconv's
// CP936 leaves out: U+E000-U+E233 to AAA1-AFFE, U+E234-U+E4C5 to F8A1-FEFE (94 a row) and
// U+E4C6-U+E765 to A140-A7A0 (96 a row, 7F skipped).
void addUserDefinedRows(Tables& t) {
  char32_t c = 0xE000;
  auto add = [&](unsigned lead, unsigned trail) {
    if (t.encode[c] == 0) t.encode[c] = static_cast<uint16_t>(lead << 8 | trail);
    if (t.single[lead] == kLead && t.pair[lead << 8 | trail] == kInvalidPair) t.pair[lead << 8 | trail] = static_cast<char16_t>(c);
    ++c;
  };
  for (unsigned lead = 0xAA; lead <= 0xAF; ++lead)
    for (unsigned trail = 0xA1; trail <= 0xFE; ++trail) add(lead, trail);
  for (unsigned lead = 0xF8; lead <= 0xFE; ++lead)
    for (unsigned trail = 0xA1; trail <= 0xFE; ++trail) add(lead, trail);
  for (unsigned lead = 0xA1; lead <= 0xA7; ++lead)
    for (unsigned trail = 0x40; trail <= 0xA0; ++trail)
      if (trail != 0x7F) add(lead, trail);
}

}  // namespace

const Tables* tablesOf(const std::string& iconvName) {
  if (iconvName == "UTF-8") return nullptr;
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<Tables>> built;
  std::lock_guard lock(mutex);
  auto found = built.find(iconvName);
  if (found == built.end()) {
    std::unique_ptr<Tables> tables = buildTables(iconvName.c_str());
    if (tables && iconvName == "CP936") addUserDefinedRows(*tables);
    found = built.emplace(iconvName, std::move(tables)).first;
  }
  return found->second.get();
}

}  // namespace wire::codepage
