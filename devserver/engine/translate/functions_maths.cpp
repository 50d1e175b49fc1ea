// Mathematical functions: ABS, ROUND, FLOOR, CEILING, POWER, SQRT and RAND, and tsql_sqrt,
// which SQLite runs for SQRT. Each gives NULL for a NULL argument.

#include <sqlite3.h>

#include <cmath>
#include <string>

#include "engine/catalog/sqlite_db.h"
#include "engine/translate/functions.h"
#include "engine/translate/translate_util.h"
#include "engine/values/sql_error.h"
#include "engine/values/types.h"

namespace engine {
namespace {

using tsql::TypeId;
using types::Family;

Typed abs(const FunctionCall& call) {
  Typed a = call.arg(0);
  return typed(a.type, "abs(" + a.sql + ")");
}

// The literal 0 as written (ROUND's third argument).
bool isZeroLiteral(const tsql::Expr& e) {
  const auto* literal = e.as<tsql::LiteralExpr>();
  return literal && literal->kind == tsql::LiteralExpr::Kind::Integer && literal->text == "0";
}

// ROUND(n, digits [, truncate]) keeps the argument's type; digits may be negative.
Typed round(const FunctionCall& call) {
  Typed n = call.arg(0);
  Typed r;
  r.type = n.type;
  std::string d = call.intArg(1);
  std::string x = call.floatArg(0);
  bool truncate = call.argCount() > 2 && !isZeroLiteral(*call.e.args[2]);
  std::string scaled = x + " * power(10.0, " + d + ")";
  std::string body = truncate ? "(CASE WHEN " + scaled + " < 0 THEN ceil(" + scaled + ") ELSE floor(" + scaled + ") END)"
                              : "(CASE WHEN " + scaled + " < 0 THEN -floor(-(" + scaled + ") + 0.5) ELSE floor(" +
                                    scaled + " + 0.5) END)";
  std::string value = "(" + body + " / power(10.0, " + d + "))";
  Typed v;
  v.sql = value;
  v.type = types::make(TypeId::Float);
  r.sql = call.tr.convert(v, r.type, ConvertMode::Implicit);
  return r;
}

Typed floorOrCeiling(const FunctionCall& call) {
  Typed n = call.arg(0);
  Typed r;
  r.type = n.type;
  if (types::family(n.type.id) == Family::Decimal && n.type.id != TypeId::Money && n.type.id != TypeId::SmallMoney)
    r.type = types::make(n.type.id, 0, n.type.precision ? n.type.precision : 18, 0);
  Typed v;
  v.sql = std::string(call.name == "floor" ? "floor(" : "ceil(") + call.floatArg(0) + ")";
  v.type = types::make(TypeId::Float);
  r.sql = types::family(n.type.id) == Family::Integer ? n.sql : call.tr.convert(v, r.type, ConvertMode::Implicit);
  return r;
}

Typed powerOf(const FunctionCall& call) {
  Typed n = call.arg(0);
  Typed r;
  r.type = types::family(n.type.id) == Family::Integer ? types::make(TypeId::Int) : types::make(TypeId::Float);
  Typed v;
  v.sql = "power(" + call.floatArg(0) + ", " + call.floatArg(1) + ")";
  v.type = types::make(TypeId::Float);
  r.sql = call.tr.convert(v, r.type, ConvertMode::Implicit);
  return r;
}

Typed squareRoot(const FunctionCall& call) {
  Typed r;
  r.type = types::make(TypeId::Float);
  std::string x = call.floatArg(0);
  r.sql = "tsql_sqrt(" + x + ")";
  return r;
}

Typed rand(const FunctionCall&) {
  return typed(types::make(TypeId::Float), "((random() & 9007199254740991) / 9007199254740992.0)", false);
}

// SQRT of a negative number is SQL Server's domain error 3623.
void sqrtFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  double x = sqlite3_value_double(argv[0]);
  if (x < 0) return raiseFromFunction(ctx, SqlError(message(3623, {}, 0)));
  sqlite3_result_double(ctx, std::sqrt(x));
}

constexpr FunctionDef kFunctions[] = {
    {"abs", 1, 1, abs},
    {"round", 2, 3, round},
    {"floor", 1, 1, floorOrCeiling},
    {"ceiling", 1, 1, floorOrCeiling},
    {"power", 2, 2, powerOf},
    {"sqrt", 1, 1, squareRoot},
    {"rand", 0, 1, rand},
};

constexpr RuntimeFunction kRuntime[] = {
    {"tsql_sqrt", 1, sqrtFn},
};

}  // namespace

FunctionFamily mathsFamily() { return {kFunctions, kRuntime}; }

}  // namespace engine
