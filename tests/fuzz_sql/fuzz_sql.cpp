// Feeds arbitrary bytes to the T-SQL parser. Besides crashes and sanitizer findings it checks
// what the engine relies on: an error has a message in valid UTF-8 and a line inside the
// batch, and the text of an EXEC('...') parses as a batch of its own without crashing.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "sql/dump.h"
#include "sql/parser.h"
#include "sql/syntax_error.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void parseAndCheck(std::string_view text, int nestedExecs) {
  int lines = 1;
  for (char c : text) lines += c == '\n';
  auto result = tsql::parseBatch(text);
  if (auto* error = std::get_if<tsql::SyntaxError>(&result)) {
    check(!error->message.empty());
    check(error->line >= 1 && error->line <= lines);
    check(tsql::validUtf8(error->message) == error->message);
    return;
  }
  const tsql::Batch& batch = std::get<tsql::Batch>(result);
  check(!tsql::dump(batch).empty() || batch.statements.empty());
  if (nestedExecs == 0) return;
  for (const tsql::StmtPtr& stmt : batch.statements) {
    const auto* exec = stmt->as<tsql::ExecStringStmt>();
    const auto* literal = exec ? exec->text->as<tsql::LiteralExpr>() : nullptr;
    if (literal && literal->kind == tsql::LiteralExpr::Kind::String) {
      parseAndCheck(literal->text, nestedExecs - 1);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  parseAndCheck(std::string_view(reinterpret_cast<const char*>(data), size), 2);
  return 0;
}
