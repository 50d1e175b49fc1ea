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

// The longest name SQL Server takes, in UTF-16 units (sysname is nvarchar(128)).
constexpr size_t kMaxIdentifier = 128;

struct ParseFailure {
  SyntaxError error;
};

// 102 or 156 at `token`; at End, the caller passes the last real token instead.
SyntaxError syntaxErrorAt(const Token& token);
SyntaxError unclosedQuote(std::string_view contentSoFar, int line);
SyntaxError unclosedComment(int line);
SyntaxError nestedTooDeeply(int line);
// 701: the batch's tokens or tree would take more than ParseOptions::memoryBytes.
SyntaxError outOfMemory(int line);
// 3617: ParseOptions::stopRequested said stop.
SyntaxError stopped(int line);
// How often the lexer and parser ask whether to stop: every 65,536 tokens, a few milliseconds.
constexpr std::size_t kStopLookMask = 0xFFFF;
// 111: `statement` (e.g. "CREATE SCHEMA") must open its batch.
SyntaxError notFirstInBatch(std::string_view statement, int line);
SyntaxError invalidLength(int length, int line);
// 1002: time, datetime2 or datetimeoffset with a scale above 7.
SyntaxError invalidScale(int scale, int line);
// 131: a char or binary length past 8000 (4000 for nchar); `what` is "column" or "type".
SyntaxError sizeTooLarge(int size, std::string_view what, std::string_view name, int limit,
                         int line);
// 103: a name longer than 128 UTF-16 units.
SyntaxError identifierTooLong(std::string_view name, int line);
// 448: COLLATE with a name that is no collation's.
SyntaxError invalidCollation(std::string_view name, int line);
// A compile error of class 15 other than a syntax error: `number` with its whole `text`
// (BREAK outside WHILE, a duplicate or missing label, MERGE without its `;`).
SyntaxError compileError(int number, std::string text, int line);
SyntaxError unknownType(std::string_view typeName, int position, bool inDeclaration, int line);

// 319 / 336: WITH opens a statement right after one that no `;` ended. 336 (near `next`, the
// token after WITH) where the WITH could still have been the previous statement's table hint,
// 319 elsewhere.
SyntaxError unterminatedBeforeWith(bool afterTable, const Token& next, int line);
// 310: OPTION (MAXRECURSION n) past 32767; `value` as written.
SyntaxError maxRecursionTooLarge(std::string_view value, int line);
// 324: EXCEPT ALL, INTERSECT ALL.
SyntaxError allNotSupported(std::string_view op, int line);
// 153: `option` where `statement` cannot take it, e.g. FETCH NEXT 5 ROWS without ORDER BY ... OFFSET.
SyntaxError invalidOption(std::string_view option, std::string_view statement, int line);

// 10738: INSERT ... VALUES with more than 1000 rows.
SyntaxError tooManyRowValues(int line);

// `text` with every invalid UTF-8 sequence (and NUL) replaced by U+FFFD.
std::string validUtf8(std::string_view text);

}  // namespace tsql
