// The server collation Chinese_PRC_CI_AS as the engine applies it: Chinese in pinyin order, Latin
// case-insensitive and accent-sensitive (ICU's zh collator at secondary strength), trailing
// blanks ignored. LIKE keeps a simple case folding and matches by character.
#pragma once

#include <string>
#include <string_view>

struct sqlite3;

namespace engine {

// The name under which the collation is registered with SQLite.
inline constexpr const char* kCollation = "tsql_ci";

// <0, 0, >0 as `a` sorts before, equal to, after `b`. Equal bytes and printable ASCII are
// answered without ICU.
int compareCi(std::string_view a, std::string_view b);

// The same order always through ICU (the fast paths must agree with it).
int compareCiIcu(std::string_view a, std::string_view b);

// Identifies the collator's order; a data file whose indexes were built under another must
// be reindexed.
std::string collationVersion();

// T-SQL LIKE under the collation: % _ [abc] [a-z] [^x], an optional escape character.
// Trailing blanks of `value` are ignored when the pattern does not match them.
bool likeMatch(std::string_view value, std::string_view pattern, char32_t escape = 0);

// Registers kCollation and the numeric and datetimeoffset orders beside it.
void registerCollation(sqlite3* db);

}  // namespace engine
