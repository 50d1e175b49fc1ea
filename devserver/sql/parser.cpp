// parseBatch: lex, then parse, turning any failure into the SyntaxError SQL Server would send.

#include "sql/parser.h"

#include "sql/lexer.h"
#include "sql/parser_impl.h"

namespace tsql {

std::variant<Batch, SyntaxError> parseBatch(std::string_view text, const ParseOptions& options) {
  auto lexed = tokenize(text, options);
  if (auto* error = std::get_if<SyntaxError>(&lexed)) return std::move(*error);
  try {
    Parser parser(std::move(std::get<std::vector<Token>>(lexed)), options);
    return parser.parseBatch();
  } catch (const ParseFailure& failure) {
    return failure.error;
  }
}

std::variant<ExprPtr, SyntaxError> parseExpression(std::string_view text) {
  auto lexed = tokenize(text);
  if (auto* error = std::get_if<SyntaxError>(&lexed)) return std::move(*error);
  try {
    const ParseOptions options;
    Parser parser(std::move(std::get<std::vector<Token>>(lexed)), options);
    return parser.parseWholeExpression();
  } catch (const ParseFailure& failure) {
    return failure.error;
  }
}

}  // namespace tsql
