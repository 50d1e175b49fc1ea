// The server collation Chinese_PRC_CI_AS as the engine applies it: case-insensitive, blind to
// trailing blanks, accent-sensitive. Order is by folded code point, not by pinyin: equality,
// grouping and case-insensitive sorting are what clients rely on.
#pragma once

#include <string_view>

struct sqlite3;

namespace engine {

// The name under which the collation is registered with SQLite.
inline constexpr const char* kCollation = "tsql_ci";

// <0, 0, >0 as `a` sorts before, equal to, after `b`.
int compareCi(std::string_view a, std::string_view b);

// T-SQL LIKE under the collation: % _ [abc] [a-z] [^x], an optional escape character.
// Trailing blanks of `value` are ignored when the pattern does not match them.
bool likeMatch(std::string_view value, std::string_view pattern, char32_t escape = 0);

void registerCollation(sqlite3* db);

}  // namespace engine
