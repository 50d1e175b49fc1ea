// Comparison (ICU, with fast paths) and LIKE under Chinese_PRC_CI_AS; see collation.h.

#include "engine/values/collation.h"

#include <sqlite3.h>

#include <unicode/ucol.h>
#include <unicode/uversion.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/values/datetime.h"
#include "engine/values/decimal.h"
#include "engine/values/text.h"
#include "engine/values/variant.h"

namespace engine {

namespace {

// One collator for every thread: ICU's compare functions only read it.
const UCollator* collator() {
  static const UCollator* c = [] {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* opened = ucol_open("zh", &status);
    if (U_FAILURE(status)) {
      status = U_ZERO_ERROR;
      opened = ucol_open("", &status);
    }
    ucol_setStrength(opened, UCOL_SECONDARY);
    // ICU's zh puts Han before Latin; SQL Server's Chinese_PRC sorts Latin and digits first.
    const int32_t none[] = {UCOL_REORDER_CODE_NONE};
    ucol_setReorderCodes(opened, none, 1, &status);
    return opened;
  }();
  return c;
}

// Printable ASCII by its place in the collator's order (equal for the two cases of a letter),
// so that strings of it compare without ICU. Each of these characters has one primary weight
// and no contraction, so comparing ranks one by one is the collator's order.
struct AsciiRanks {
  uint8_t rank[128] = {};
  AsciiRanks() {
    char chars[95];
    for (int i = 0; i < 95; ++i) chars[i] = static_cast<char>(0x20 + i);
    UErrorCode status = U_ZERO_ERROR;
    std::stable_sort(chars, chars + 95, [&](char a, char b) {
      return ucol_strcollUTF8(collator(), &a, 1, &b, 1, &status) == UCOL_LESS;
    });
    uint8_t r = 1;
    for (int i = 0; i < 95; ++i) {
      if (i > 0 && ucol_strcollUTF8(collator(), &chars[i - 1], 1, &chars[i], 1, &status) !=
                       UCOL_EQUAL)
        ++r;
      rank[static_cast<unsigned char>(chars[i])] = r;
    }
  }
};

const AsciiRanks& asciiRanks() {
  static const AsciiRanks ranks;
  return ranks;
}

}  // namespace

int compareCiIcu(std::string_view a, std::string_view b) {
  a = text::trimTrailingBlanks(a);
  b = text::trimTrailingBlanks(b);
  UErrorCode status = U_ZERO_ERROR;
  UCollationResult r = ucol_strcollUTF8(collator(), a.data(), static_cast<int32_t>(a.size()),
                                        b.data(), static_cast<int32_t>(b.size()), &status);
  if (U_FAILURE(status)) return a.compare(b) < 0 ? -1 : a == b ? 0 : 1;
  return r == UCOL_LESS ? -1 : r == UCOL_EQUAL ? 0 : 1;
}

int compareCi(std::string_view a, std::string_view b) {
  a = text::trimTrailingBlanks(a);
  b = text::trimTrailingBlanks(b);
  if (a == b) return 0;
  const uint8_t* rank = asciiRanks().rank;
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    uint8_t ra = rank[static_cast<unsigned char>(a[i]) & 0x7F],
            rb = rank[static_cast<unsigned char>(b[i]) & 0x7F];
    // A byte past ASCII or a control character (rank 0) needs the collator for the rest.
    if (static_cast<unsigned char>(a[i]) >= 0x80 || static_cast<unsigned char>(b[i]) >= 0x80 ||
        ra == 0 || rb == 0)
      return compareCiIcu(a, b);
    if (ra != rb) return ra < rb ? -1 : 1;
  }
  // One is a prefix of the other (up to case); what follows decides, through ICU unless it is
  // plain printable ASCII, which always sorts after nothing.
  std::string_view rest = a.size() > n ? a.substr(n) : b.substr(n);
  for (char c : rest) {
    if (static_cast<unsigned char>(c) >= 0x80 || rank[static_cast<unsigned char>(c)] == 0)
      return compareCiIcu(a, b);
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

std::string collationVersion() {
  UVersionInfo v;
  ucol_getVersion(collator(), v);
  char s[U_MAX_VERSION_STRING_LENGTH];
  u_versionToString(v, s);
  return std::string("zh-secondary-") + s;
}

namespace {

std::vector<char32_t> foldedCodePoints(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  for (size_t pos = 0; pos < s.size();) out.push_back(text::fold(text::next(s, pos)));
  return out;
}

// Classic backtracking over '%' (one saved position), bounded by |value| * |pattern|.
bool matchFrom(const std::vector<char32_t>& v, const std::vector<char32_t>& p, char32_t escape) {
  size_t vi = 0, pi = 0;
  size_t starP = std::string_view::npos, starV = 0;
  auto matchOne = [&](size_t& pIndex, char32_t c) -> bool {
    char32_t pc = p[pIndex];
    if (escape && pc == escape && pIndex + 1 < p.size()) {
      pIndex += 2;
      return p[pIndex - 1] == c;
    }
    if (pc == '_') {
      ++pIndex;
      return true;
    }
    if (pc == '[') {
      size_t k = pIndex + 1;
      bool negate = k < p.size() && p[k] == '^';
      if (negate) ++k;
      bool found = false;
      size_t start = k;
      while (k < p.size() && (p[k] != ']' || k == start)) {
        if (k + 2 < p.size() && p[k + 1] == '-' && p[k + 2] != ']') {
          if (c >= p[k] && c <= p[k + 2]) found = true;
          k += 3;
        } else {
          if (c == p[k]) found = true;
          ++k;
        }
      }
      if (k >= p.size()) {  // no closing bracket: a literal '['
        ++pIndex;
        return c == '[';
      }
      pIndex = k + 1;
      return found != negate;
    }
    ++pIndex;
    return pc == c;
  };
  while (vi < v.size()) {
    if (pi < p.size() && p[pi] == '%') {
      starP = ++pi;
      starV = vi;
      continue;
    }
    size_t nextP = pi;
    if (pi < p.size() && matchOne(nextP, v[vi])) {
      pi = nextP;
      ++vi;
      continue;
    }
    if (starP == std::string_view::npos) return false;
    pi = starP;
    vi = ++starV;
  }
  while (pi < p.size() && p[pi] == '%') ++pi;
  return pi == p.size();
}

int collate(void*, int lenA, const void* a, int lenB, const void* b) {
  return compareCi(std::string_view(static_cast<const char*>(a), lenA),
                   std::string_view(static_cast<const char*>(b), lenB));
}

}  // namespace

bool likeMatch(std::string_view value, std::string_view pattern, char32_t escape) {
  auto p = foldedCodePoints(pattern);
  if (matchFrom(foldedCodePoints(value), p, text::fold(escape))) return true;
  std::string_view trimmed = text::trimTrailingBlanks(value);
  return trimmed.size() != value.size() &&
         matchFrom(foldedCodePoints(trimmed), p, text::fold(escape));
}

void registerCollation(sqlite3* db) {
  sqlite3_create_collation(db, kCollation, SQLITE_UTF8, nullptr, collate);
  decimal::registerCollation(db);
  datetime::registerCollation(db);
  variant::registerCollation(db);
}

}  // namespace engine
