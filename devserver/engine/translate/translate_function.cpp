// Function calls: the name is looked up in the families' tables (functions.h), the argument
// count checked (174), and the call handed to the function's handler. Unknown names are 195.

#include <array>

#include "engine/translate/functions.h"
#include "engine/values/sql_error.h"
#include "engine/translate/translate_util.h"
#include "engine/values/types.h"

namespace engine {
namespace {

const FunctionDef* findFunction(std::string_view name) {
  static const std::array<std::span<const FunctionDef>, 5> kFamilies = {
      stringFunctions(), aggregateFunctions(), systemFunctions(), metadataFunctions(), commonFunctions()};
  for (std::span<const FunctionDef> family : kFamilies) {
    for (const FunctionDef& def : family) {
      if (def.name == name) return &def;
    }
  }
  return nullptr;
}

}  // namespace

Typed FunctionCall::stringArg(size_t i) const {
  Typed t = arg(i);
  if (types::isString(t.type.id)) return t;
  Typed s = t;
  s.type = types::make(tsql::TypeId::VarChar, 30);
  s.sql = tr.convert(t, s.type, ConvertMode::Cast);
  return s;
}

Typed Translator::function(const tsql::FunctionExpr& e, const Scope& scope) {
  FunctionCall call{*this, e, scope, translate::lower(e.name.object())};
  const FunctionDef* def = findFunction(call.name);
  if (!def) fail(195, {e.name.object()});
  if (e.args.size() < def->minArgs || e.args.size() > def->maxArgs) {
    fail(174, {e.name.object(), std::to_string(def->minArgs)});
  }
  return def->translate(call);
}

}  // namespace engine
