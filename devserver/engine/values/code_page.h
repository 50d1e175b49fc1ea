// The code page of char, varchar and text data under a column's collation: 936 under the
// server's Chinese_PRC_CI_AS (cp936.h), another Windows code page (1250-1258, 874, 932, 949,
// 950) or UTF-8 under another collation. As in cp936.h the text itself stays UTF-8; lengths,
// the characters kept and the bytes CONVERT(varbinary, ...) gives follow the code page.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "sql/ast.h"

namespace engine::codepage {

inline constexpr int kServer = 936;

// The code page of `t`'s char and varchar data.
int of(const tsql::DataType& t);

// As cp936.h's functions of the same names, in code page `cp`.
size_t length(int cp, std::string_view utf8);
size_t lengthIfRepresentable(int cp, std::string_view utf8);
std::string toRepertoire(int cp, std::string_view utf8);
std::string_view prefix(int cp, std::string_view utf8, size_t bytes);
std::string toBytes(int cp, std::string_view utf8);
std::string fromBytes(int cp, std::string_view bytes);

}  // namespace engine::codepage
