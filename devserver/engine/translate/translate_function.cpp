// Function calls: the name is looked up in the families' tables (functions.h), the argument
// count checked (174), and the call handed to the function's handler. Unknown names are 195.
// A call with OVER has its window translated first; where windows may stand is checked here
// (4108, 4109, 10753, 4113). The list of families is here too.

#include <array>

#include "engine/translate/functions.h"
#include "engine/values/sql_error.h"
#include "engine/translate/translate_util.h"
#include "engine/values/types.h"

namespace engine {
namespace {

// The function of that name and its family's windowing, or nullptr.
const FunctionDef* findFunction(std::string_view name, Windowing& windowing) {
  for (const FunctionFamily& family : functionFamilies()) {
    for (const FunctionDef& def : family.functions) {
      if (def.name != name) continue;
      windowing = family.windowing;
      return &def;
    }
  }
  return nullptr;
}

}  // namespace

std::span<const FunctionFamily> functionFamilies() {
  static const std::array<FunctionFamily, 8> kFamilies = {stringFamily(),   mathsFamily(),     dateTimeFamily(),
                                                          systemFamily(),   metadataFamily(),  aggregateFamily(),
                                                          windowFamily(),   formatFamily()};
  return kFamilies;
}

std::string FunctionCall::intArg(size_t i) const {
  return tr.convert(arg(i), types::make(tsql::TypeId::BigInt), ConvertMode::Implicit);
}

std::string FunctionCall::floatArg(size_t i) const {
  return tr.convert(arg(i), types::make(tsql::TypeId::Float), ConvertMode::Implicit);
}

Typed FunctionCall::stringArg(size_t i) const { return asString(arg(i)); }

Typed FunctionCall::asString(Typed t) const {
  if (types::isString(t.type.id)) return t;
  Typed s = t;
  s.type = types::make(tsql::TypeId::VarChar, 30);
  s.sql = tr.convert(t, s.type, ConvertMode::Cast);
  return s;
}

Typed Translator::function(const tsql::FunctionExpr& e, const Scope& scope) {
  FunctionCall call{*this, e, scope, translate::lower(e.name.object())};
  Windowing windowing = Windowing::None;
  const FunctionDef* def = findFunction(call.name, windowing);
  if (!def) fail(195, {e.name.object()});
  if (e.args.size() < def->minArgs || e.args.size() > def->maxArgs) {
    fail(174, {e.name.object(), std::to_string(def->minArgs)});
  }
  if (!e.over) {
    if (windowing == Windowing::Only) fail(10753, {e.name.object()});
    if (windowing == Windowing::None) return def->translate(call);
    // A window function inside an aggregate's argument is 4109.
    WindowPlace place(windows_, Windows::InAggregate);
    return def->translate(call);
  }
  if (windowing == Windowing::None) fail(4113, {e.name.object()});
  if (e.distinct) fail(10759);
  if (windows_ == Windows::Refused) fail(4108);
  if (windows_ != Windows::Allowed) fail(4109);
  WindowPlace place(windows_, Windows::InWindow);
  ++windowCalls_;
  call.over = window(*e.over, scope);
  return def->translate(call);
}

}  // namespace engine
