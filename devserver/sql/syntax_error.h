// Builds the parser's error values with SQL Server's numbers and texts.
//
// Internal to the lexer and parser: they throw ParseFailure and parseBatch turns it into the
// SyntaxError it returns. Texts are made valid UTF-8 here, since `near` may be a piece of an
// invalid byte sequence.
#pragma once

#include <string>
#include <string_view>

#include "sql/parser.h"
#include "sql/token.h"

namespace tsql {

struct ParseFailure {
  SyntaxError error;
};

// 102 or 156 at `token`; at End, the caller passes the last real token instead.
SyntaxError syntaxErrorAt(const Token& token);
SyntaxError unclosedQuote(std::string_view contentSoFar, int line);
SyntaxError unclosedComment(int line);
SyntaxError nestedTooDeeply(int line);
// 111: `statement` (e.g. "CREATE SCHEMA") must open its batch.
SyntaxError notFirstInBatch(std::string_view statement, int line);
SyntaxError invalidLength(int length, int line);
SyntaxError unknownType(std::string_view typeName, int position, bool inDeclaration, int line);

// `text` with every invalid UTF-8 sequence (and NUL) replaced by U+FFFD.
std::string validUtf8(std::string_view text);

}  // namespace tsql
