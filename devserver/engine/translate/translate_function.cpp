// Function calls: the name is looked up in the families' tables (functions.h), the argument
// count checked (174), and the call handed to the function's handler. Unknown names are 195.
// The list of families is here too.

#include <array>

#include "engine/translate/functions.h"
#include "engine/values/sql_error.h"
#include "engine/translate/translate_util.h"
#include "engine/values/types.h"

namespace engine {
namespace {

const FunctionDef* findFunction(std::string_view name) {
  for (const FunctionFamily& family : functionFamilies()) {
    for (const FunctionDef& def : family.functions) {
      if (def.name == name) return &def;
    }
  }
  return nullptr;
}

}  // namespace

std::span<const FunctionFamily> functionFamilies() {
  static const std::array<FunctionFamily, 6> kFamilies = {stringFamily(), mathsFamily(),    dateTimeFamily(),
                                                          systemFamily(), metadataFamily(), aggregateFamily()};
  return kFamilies;
}

std::string FunctionCall::intArg(size_t i) const {
  return tr.convert(arg(i), types::make(tsql::TypeId::BigInt), ConvertMode::Implicit);
}

std::string FunctionCall::floatArg(size_t i) const {
  return tr.convert(arg(i), types::make(tsql::TypeId::Float), ConvertMode::Implicit);
}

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
