// The built-in functions the translator knows, by name: each family's file lists its
// functions with their argument counts and the handler that translates a call. A new
// function goes into the table of its family (functions_*.cpp); a new family adds its table
// to the list in translate_function.cpp. Internal to the translator.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "engine/translate/translator.h"

namespace engine {

// One call being translated, with what its handler needs.
struct FunctionCall {
  Translator& tr;
  const tsql::FunctionExpr& e;
  const Scope& scope;
  std::string name;  // lower-cased

  size_t argCount() const { return e.args.size(); }
  Typed arg(size_t i) const { return tr.expr(*e.args[i], scope); }
  // Argument i as a string: a non-string is cast to varchar(30), as SQL Server does.
  Typed stringArg(size_t i) const;
};

struct FunctionDef {
  std::string_view name;  // lower case
  size_t minArgs;
  size_t maxArgs;
  Typed (*translate)(const FunctionCall& call);
};

std::span<const FunctionDef> stringFunctions();     // functions_string.cpp
std::span<const FunctionDef> aggregateFunctions();  // functions_aggregate.cpp
std::span<const FunctionDef> systemFunctions();     // functions_system.cpp
std::span<const FunctionDef> metadataFunctions();   // functions_metadata.cpp
std::span<const FunctionDef> commonFunctions();     // functions_common.cpp

}  // namespace engine
