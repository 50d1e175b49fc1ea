// Expression translation: which member translates which kind of expression. A new kind of
// expression gets its case here and its member in the file of its family:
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
  using tsql::ExprKind;
  translate::Nesting level(depth_, kMaxDepth);
  switch (e.kind) {
    case ExprKind::Null:
    case ExprKind::Integer:
    case ExprKind::Number:
    case ExprKind::Float:
    case ExprKind::String:
    case ExprKind::NString:
    case ExprKind::Binary: return literal(e);
    case ExprKind::Column: return column(e.name, scope);
    case ExprKind::Variable: return variable(e.text);
    case ExprKind::Unary: return unary(e, scope);
    case ExprKind::Binary_: return arithmetic(e, scope);
    case ExprKind::Compare: return comparison(e, scope);
    case ExprKind::And:
    case ExprKind::Or:
    case ExprKind::Not: return logical(e, scope);
    case ExprKind::IsNull:
    case ExprKind::Like:
    case ExprKind::Between:
    case ExprKind::InList: return predicate(e, scope);
    case ExprKind::InSubquery:
    case ExprKind::Exists:
    case ExprKind::Subquery: return subquery(e, scope);
    case ExprKind::Case: return caseExpr(e, scope);
    case ExprKind::Cast: return cast(e, scope);
    case ExprKind::Function: return function(e, scope);
    case ExprKind::Star: fail(102, {"*"});
  }
  fail(102, {e.text});
}

}  // namespace engine
