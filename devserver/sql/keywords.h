// SQL Server's reserved words: a name spelled like one must be bracketed to be a name.
//
// Only the reserved list matters to the parser (it decides message 156 and where an alias may
// stand); the many non-reserved words (NOCOUNT, MAX, CAST, ...) stay plain identifiers.
#pragma once

#include <string_view>

namespace tsql {

// `upper` is the word in ASCII upper case.
bool isReservedKeyword(std::string_view upper);

}  // namespace tsql
