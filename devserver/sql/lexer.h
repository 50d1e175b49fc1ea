// Splits a T-SQL batch into tokens.
//
// Comments and blanks are dropped; `--` runs to the end of the line and `/* */` nests, as in
// SQL Server. Any byte of 0x80 and up counts as a letter, so names in Chinese (or in broken
// UTF-8) lex as identifiers; no byte sequence makes the lexer fail other than an unclosed
// quote or comment. The grammar is the parser's business.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "sql/parser.h"
#include "sql/token.h"

namespace tsql {

// The tokens of `text`, ending with one End token (whose line is the last line), or the
// error for an unclosed string, quoted name or comment (or 701 or 3617, as `options` bound
// it). The tokens view into `text`.
std::variant<std::vector<Token>, SyntaxError> tokenize(std::string_view text, const ParseOptions& options = {});

// The length in bytes of the currency symbol `text` starts with ($, ¥, ￥, €, £ and the others
// a money constant may start with), 0 when it starts with none.
size_t currencySymbolLength(std::string_view text);

// `text` with a-z raised to A-Z and every other byte kept, as tokens' `upper` is made.
std::string upperAscii(std::string_view text);

}  // namespace tsql
