// Parses one T-SQL batch into the syntax tree of ast.h.
//
// The parser knows T-SQL's grammar only; names are not resolved and types are not checked.
// A syntax error carries SQL Server's message number (102, or 156 near a keyword), the text
// of the token it stopped at, and the line, so the engine can report it as the server would.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "sql/ast.h"

namespace tsql {

struct SyntaxError {
  int number = 102;     // 102 "Incorrect syntax near '%s'.", 156 "... near the keyword '%s'."
  std::string near;     // the token as written (for 156: the keyword); "" at end of input
  int line = 1;
  // The rest of what the server sends. Besides 102 and 156 the parser reports 105 (unclosed
  // quote), 111 (CREATE SCHEMA after another statement), 113 (unclosed comment), 191 (nested
  // too deeply), 1001 (a zero length or precision, as in varchar(0)), all class 15, and
  // 2715 / 243 (unknown type name in a declaration / in CAST or CONVERT), class 16, and 701
  // (past ParseOptions::memoryBytes), class 17, and 3617 (stopped), class 11.
  int severity = 15;
  std::string message;  // complete text, e.g. "Incorrect syntax near 'x'."; valid UTF-8
};

// What the tokens of one batch, and apart from them its tree of expressions, may take unless
// the options say otherwise: a
// batch within the bound on a request (64 MiB) can otherwise need a hundred times its size.
// Past it the batch fails with error 701, as SQL Server's does when a query needs more
// memory than its pool has.
inline constexpr std::size_t kParseMemoryBytes = std::size_t{256} << 20;

// What differs in the grammar between the SQL Server versions the server can pose as, and
// what one parse may take.
struct ParseOptions {
  bool maxTypes = true;  // varchar(max) etc., from SQL Server 2005; before, MAX is a syntax error
  std::size_t memoryBytes = kParseMemoryBytes;  // for the tokens, and apart from them the tree
  // Asked every 65,536 tokens lexed and parsed: true (an attention, the client gone, the server
  // stopping) ends the parse with 3617 within milliseconds however long the batch.
  std::function<bool()> stopRequested;
  // SET QUOTED_IDENTIFIER as the session has it: off, "text" is a string. A SET QUOTED_IDENTIFIER
  // in the batch itself changes it from there on, as SQL Server applies it while parsing.
  bool quotedIdentifier = true;
  // The body of a procedure, which keeps the setting it was made with: a SET QUOTED_IDENTIFIER
  // in it changes nothing.
  bool fixedQuotedIdentifier = false;
};

// `text` is UTF-8. Never throws on bad input; recursion depth and memory are bounded.
std::variant<Batch, SyntaxError> parseBatch(std::string_view text, const ParseOptions& options = {});
// One expression or search condition and nothing after it: a stored DEFAULT or CHECK.
std::variant<ExprPtr, SyntaxError> parseExpression(std::string_view text);

}  // namespace tsql
