// Expression translation: which member translates which kind of expression. A new kind of
// expression (a type in sql/ast.h's ExprNode) fails to compile until it gets its line here
// and its member in the file of its family:
//   literals and variables           translate_literal.cpp
//   operators and predicates         translate_operator.cpp
//   CASE                             translate_case.cpp
//   CAST and CONVERT                 translator.cpp
//   functions                        translate_function.cpp (and functions_*.cpp)
//   columns and subqueries           translate_select.cpp

#include "engine/translate/translator.h"

#include "engine/values/sql_error.h"
#include "engine/translate/translate_util.h"

namespace engine {

Typed Translator::expr(const tsql::Expr& e, const Scope& scope) {
  using namespace tsql;
  translate::Nesting level(depth_, kMaxDepth);
  constexpr std::size_t kLookEvery = 4096;  // a millisecond or so of translation
  if (++translated_ % kLookEvery == 0 && session_.stopRequested && session_.stopRequested())
    fail(3617, {"The query was cancelled."});
  return std::visit(
      Overloaded{
          [&](const LiteralExpr& n) { return literal(n); },
          [&](const VariableExpr& n) { return variable(n.name); },
          [&](const ColumnExpr& n) { return column(n.name, scope); },
          [&](const UnaryExpr& n) { return unary(n, scope); },
          [&](const ArithmeticExpr&) { return arithmetic(e, scope); },
          [&](const ComparisonExpr& n) { return comparison(n, scope); },
          [&](const LogicalExpr&) { return logical(e, scope); },
          [&](const NotExpr& n) { return negation(n, scope); },
          [&](const IsNullExpr& n) { return isNull(n, scope); },
          [&](const LikeExpr& n) { return like(n, scope); },
          [&](const BetweenExpr& n) { return between(n, scope); },
          [&](const InListExpr& n) { return inList(n, scope); },
          [&](const InSubqueryExpr& n) { return inSubquery(n, scope); },
          [&](const ExistsExpr& n) { return exists(n, scope); },
          [&](const SubqueryExpr& n) { return scalarSubquery(n, scope); },
          [&](const CaseExpr& n) { return caseExpr(n, scope); },
          [&](const CastExpr& n) { return cast(n, scope); },
          [&](const FunctionExpr& n) { return function(n, scope); },
          [&](const StarExpr&) -> Typed { fail(102, {"*"}); },
      },
      e.node);
}

}  // namespace engine
