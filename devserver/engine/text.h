// UTF-8 helpers the engine's string semantics rest on: walking code points, UTF-16 lengths,
// case folding for the CI collation. Invalid UTF-8 bytes are taken one by one as U+FFFD, so
// no input can make these loop or read past the end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine::text {

// Decodes the code point at `pos` and advances `pos` past it.
char32_t next(std::string_view s, size_t& pos);
void append(std::string& out, char32_t c);

// UTF-16 code units (what LEN and nvarchar lengths count).
size_t utf16Length(std::string_view s);

// The simple case folding of Chinese_PRC_CI_AS: Latin, Greek, Cyrillic and full-width letters.
char32_t fold(char32_t c);

// `s` without trailing U+0020 blanks.
std::string_view trimTrailingBlanks(std::string_view s);

// The first `units` UTF-16 units of `s`, never splitting a code point.
std::string_view prefixUtf16(std::string_view s, size_t units);

}  // namespace engine::text
