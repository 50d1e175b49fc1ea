// The engine's string helpers: walking characters and UTF-16 lengths (the stand-in's one codec,
// common/utf.h, under the engine's names) and the simple case folding of Chinese_PRC_CI_AS that
// LIKE, LOWER and UPPER use.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/utf.h"

namespace engine::text {

using wire::utf::append;
using wire::utf::next;
using wire::utf::prefixUtf16;
using wire::utf::utf16Length;

// The simple case folding of Chinese_PRC_CI_AS: Latin, Greek, Cyrillic and full-width letters.
char32_t fold(char32_t c);

// `s` without trailing U+0020 blanks. Inline: every comparison under the collation trims both
// sides, and SQLite compares index keys through it millions of times a statement.
inline std::string_view trimTrailingBlanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace engine::text
