// The built-in functions the translator knows, by family: each family's file (functions_*.cpp)
// lists its functions with their argument counts and the handler that translates a call, and
// the SQLite functions those calls run, which every connection registers from the same table
// (sql_functions.cpp). A new function goes into the tables of its family; a new family adds
// itself to functionFamilies() in translate_function.cpp. Internal to the translator.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "engine/translate/translator.h"

struct sqlite3_context;
struct sqlite3_value;

namespace engine {

// One call being translated, with what its handler needs.
struct FunctionCall {
  Translator& tr;
  const tsql::FunctionExpr& e;
  const Scope& scope;
  std::string name;  // lower-cased
  // A call with OVER: the window as SQL (" OVER (...)"), to follow each SQLite call that
  // computes it; "" for a plain call.
  std::string over = {};

  size_t argCount() const { return e.args.size(); }
  Typed arg(size_t i) const { return tr.expr(*e.args[i], scope); }
  // Argument i as a string: a non-string is cast to varchar(30), as SQL Server does.
  Typed stringArg(size_t i) const;
  Typed asString(Typed t) const;  // a translated argument so
  // Argument i as SQL of a bigint, or of a float.
  std::string intArg(size_t i) const;
  std::string floatArg(size_t i) const;
};

struct FunctionDef {
  std::string_view name;  // lower case
  size_t minArgs;
  size_t maxArgs;
  Typed (*translate)(const FunctionCall& call);
};

// An SQL function the translated calls run in SQLite, registered as deterministic UTF-8.
struct RuntimeFunction {
  const char* name;  // "tsql_charindex"
  int argCount;
  void (*run)(sqlite3_context* ctx, int argc, sqlite3_value** argv);
};

// Whether a family's functions may have an OVER clause (4113 for one that may not), or must
// (10753 without it).
enum class Windowing { None, Aggregate, Only };

struct FunctionFamily {
  std::span<const FunctionDef> functions;
  std::span<const RuntimeFunction> runtime;
  Windowing windowing = Windowing::None;
};

FunctionFamily stringFamily();     // functions_string.cpp
FunctionFamily mathsFamily();      // functions_maths.cpp
FunctionFamily dateTimeFamily();   // functions_datetime.cpp
FunctionFamily systemFamily();     // functions_system.cpp
FunctionFamily metadataFamily();   // functions_metadata.cpp
FunctionFamily aggregateFamily();  // functions_aggregate.cpp
FunctionFamily windowFamily();     // functions_window.cpp
FunctionFamily formatFamily();     // functions_format.cpp

// Every family, in the order names are looked up.
std::span<const FunctionFamily> functionFamilies();

}  // namespace engine
