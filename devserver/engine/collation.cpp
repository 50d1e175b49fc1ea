// Comparison and LIKE under Chinese_PRC_CI_AS; see collation.h.

#include "engine/collation.h"

#include <sqlite3.h>

#include <vector>

#include "engine/text.h"

namespace engine {

int compareCi(std::string_view a, std::string_view b) {
  a = text::trimTrailingBlanks(a);
  b = text::trimTrailingBlanks(b);
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    unsigned char ca = a[i], cb = b[j];
    if (ca < 0x80 && cb < 0x80) {
      char32_t fa = text::fold(ca), fb = text::fold(cb);
      if (fa != fb) return fa < fb ? -1 : 1;
      ++i;
      ++j;
      continue;
    }
    char32_t fa = text::fold(text::next(a, i)), fb = text::fold(text::next(b, j));
    if (fa != fb) return fa < fb ? -1 : 1;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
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
}

}  // namespace engine
