// CASE, simple and searched: the result type is the dominant type of the branches, and
// every branch is converted to it.

#include "engine/translate/translator.h"

#include "engine/translate/translate_util.h"
#include "engine/values/types.h"

namespace engine {
using namespace translate;

Typed Translator::caseExpr(const tsql::CaseExpr& e, const Scope& scope) {
  std::vector<Typed> thens;
  for (const auto& t : e.thens) thens.push_back(expr(*t, scope));
  std::optional<Typed> otherwise;
  if (e.elseExpr) otherwise = expr(*e.elseExpr, scope);
  DataType result;
  bool any = false;
  auto consider = [&](const Typed& t) {
    if (t.nullLiteral) return;
    result = any ? types::dominant(result, t.type) : t.type;
    any = true;
  };
  for (const Typed& t : thens) consider(t);
  if (otherwise) consider(*otherwise);
  if (!any) result = intType();
  std::optional<Typed> operand;
  if (e.operand) operand = expr(*e.operand, scope);
  Typed r;
  r.type = result;
  r.sql = "CASE";
  for (size_t i = 0; i < e.whens.size() && i < thens.size(); ++i) {
    std::string condition;
    if (operand) {
      condition = compare(*operand, "=", expr(*e.whens[i], scope));
    } else {
      condition = expr(*e.whens[i], scope).sql;
    }
    r.sql += " WHEN " + condition + " THEN " + convert(thens[i], result, ConvertMode::Implicit);
  }
  if (otherwise) r.sql += " ELSE " + convert(*otherwise, result, ConvertMode::Implicit);
  r.sql += " END";
  return r;
}

}  // namespace engine
