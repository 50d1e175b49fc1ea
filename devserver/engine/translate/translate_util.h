// Small helpers the translator's files share: case-insensitive names, the int type, and
// reading an integer literal. Internal to the translator; nothing here builds SQL.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/values/collation.h"
#include "engine/values/sql_error.h"
#include "engine/values/types.h"
#include "sql/ast.h"

namespace engine::translate {

// The names every translator file uses; each brings them in with `using namespace translate`.
using tsql::DataType;
using tsql::Expr;
using tsql::TypeId;
using types::Family;

inline bool eqCi(std::string_view a, std::string_view b) { return compareCi(a, b) == 0; }

inline std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

inline DataType intType() { return types::make(TypeId::Int); }

// The value of an integer literal (ORDER BY 2, a CONVERT style); 0 for anything else.
inline int literalInt(const tsql::Expr& e) {
  const auto* literal = e.as<tsql::LiteralExpr>();
  if (!literal || literal->kind != tsql::LiteralExpr::Kind::Integer) return 0;
  return std::atoi(literal->text.c_str());
}

// The text of a string literal ('...' or N'...'), or nullptr for anything else.
inline const std::string* stringLiteral(const tsql::Expr& e) {
  const auto* literal = e.as<tsql::LiteralExpr>();
  return literal && literal->isString() ? &literal->text : nullptr;
}

// Whether an implicit conversion from `from` to `to` leaves the stored value as it is.
bool sameRepresentation(const tsql::DataType& from, const tsql::DataType& to);

// One level of nesting for as long as it lives; 191 when `depth` would pass `max`.
class Nesting {
 public:
  Nesting(int& depth, int max) : depth_(depth) {
    if (depth_ >= max) fail(191);
    ++depth_;
  }
  ~Nesting() { --depth_; }
  Nesting(const Nesting&) = delete;
  Nesting& operator=(const Nesting&) = delete;

 private:
  int& depth_;
};

}  // namespace engine::translate
