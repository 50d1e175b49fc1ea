// Mathematical functions: ABS, ROUND, FLOOR, CEILING, SIGN, POWER, SQRT, SQUARE, EXP, LOG,
// LOG10, PI, the trigonometric functions, DEGREES, RADIANS and RAND, with SQL Server's result
// types; and tsql_float, which SQLite runs for the float ones and which fails a result that is
// no finite number with 3623. Each gives NULL for a NULL argument.

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <iterator>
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

// The codes tsql_float takes, one per operation of kOperations.
enum : int { kExp, kLog, kLog10, kSqrt, kSquare, kSin, kCos, kTan, kAsin, kAcos, kAtan, kCot, kAtn2, kLogBase, kPower };

// POWER keeps the first argument's type: tinyint and smallint give int, a decimal gives
// decimal(38, s), a string or float gives float.
Typed powerOf(const FunctionCall& call) {
  Typed n = call.arg(0);
  Typed r;
  switch (types::family(n.type.id)) {
    case Family::Integer: r.type = types::make(n.type.id == TypeId::BigInt ? TypeId::BigInt : TypeId::Int); break;
    case Family::Decimal:
      r.type = n.type.id == TypeId::Money || n.type.id == TypeId::SmallMoney
                   ? types::make(TypeId::Money)
                   : types::make(n.type.id, 0, 38, n.type.scale);
      break;
    default: r.type = types::make(TypeId::Float);
  }
  Typed v = typed(types::make(TypeId::Float), "tsql_float(" + std::to_string(kPower) + ", " + call.floatArg(0) +
                                                   ", " + call.floatArg(1) + ")");
  r.sql = call.tr.convert(v, r.type, ConvertMode::Implicit);
  return r;
}

double cot(double x) { return 1.0 / std::tan(x); }
double square(double x) { return x * x; }
double logBase(double x, double base) { return std::log(x) / std::log(base); }
double atn2(double y, double x) { return std::atan2(y, x); }
double power(double x, double y) { return std::pow(x, y); }

struct FloatOperation {
  std::string_view name;  // the T-SQL function; "" for those reached another way
  double (*unary)(double);
  double (*binary)(double, double);
};

constexpr FloatOperation kOperations[] = {
    {"exp", [](double x) { return std::exp(x); }, nullptr},
    {"log", [](double x) { return std::log(x); }, nullptr},
    {"log10", [](double x) { return std::log10(x); }, nullptr},
    {"sqrt", [](double x) { return std::sqrt(x); }, nullptr},
    {"square", square, nullptr},
    {"sin", [](double x) { return std::sin(x); }, nullptr},
    {"cos", [](double x) { return std::cos(x); }, nullptr},
    {"tan", [](double x) { return std::tan(x); }, nullptr},
    {"asin", [](double x) { return std::asin(x); }, nullptr},
    {"acos", [](double x) { return std::acos(x); }, nullptr},
    {"atan", [](double x) { return std::atan(x); }, nullptr},
    {"cot", cot, nullptr},
    {"atn2", nullptr, atn2},
    {"", nullptr, logBase},
    {"", nullptr, power},
};

// EXP, LOG, SIN and the rest: float of float. LOG's second argument is the base.
Typed floatFunction(const FunctionCall& call) {
  int code = call.name == "log" && call.argCount() == 2 ? kLogBase : 0;
  for (int i = 0; !code && i < static_cast<int>(std::size(kOperations)); ++i)
    if (kOperations[i].name == call.name) code = i;
  std::string sql = "tsql_float(" + std::to_string(code) + ", " + call.floatArg(0);
  if (call.argCount() == 2) sql += ", " + call.floatArg(1);
  return typed(types::make(TypeId::Float), sql + ")");
}

Typed pi(const FunctionCall&) { return typed(types::make(TypeId::Float), "3.141592653589793", false); }

// SIGN keeps an integer (tinyint and smallint as int), money or decimal type; others give float.
Typed sign(const FunctionCall& call) {
  Typed n = call.arg(0);
  tsql::DataType type = types::make(TypeId::Float);
  if (types::family(n.type.id) == Family::Integer)
    type = types::make(n.type.id == TypeId::BigInt ? TypeId::BigInt : TypeId::Int);
  else if (types::family(n.type.id) == Family::Decimal)
    type = n.type.id == TypeId::SmallMoney ? types::make(TypeId::Money) : n.type;
  std::string x = call.floatArg(0);
  Typed v = typed(types::make(TypeId::Int), "(CASE WHEN " + x + " > 0 THEN 1 WHEN " + x + " < 0 THEN -1 WHEN " + x +
                                                " = 0 THEN 0 END)");
  return typed(type, call.tr.convert(v, type, ConvertMode::Implicit));
}

// DEGREES and RADIANS keep an integer or money type (the fraction cut, as SQL Server does);
// a decimal gives decimal(38, s) with at least 18 places, anything else float.
Typed angle(const FunctionCall& call) {
  Typed n = call.arg(0);
  tsql::DataType type = types::make(TypeId::Float);
  if (types::family(n.type.id) == Family::Integer)
    type = types::make(n.type.id == TypeId::BigInt ? TypeId::BigInt : TypeId::Int);
  else if (n.type.id == TypeId::Money || n.type.id == TypeId::SmallMoney)
    type = types::make(TypeId::Money);
  else if (types::family(n.type.id) == Family::Decimal)
    type = types::make(n.type.id, 0, 38, std::max(n.type.scale, 18));
  const char* factor = call.name == "degrees" ? " * 57.29577951308232" : " / 57.29577951308232";
  std::string value = "(" + call.floatArg(0) + factor + ")";
  if (types::family(type.id) == Family::Integer) value = "CAST(" + value + " AS INTEGER)";
  return typed(type, call.tr.convert(typed(types::make(TypeId::Float), value), type, ConvertMode::Implicit));
}

// RAND(seed) gives the same value for the same seed; RAND() a new one each time.
Typed rand(const FunctionCall& call) {
  if (call.argCount() == 1) {
    return typed(types::make(TypeId::Float),
                 "((((" + call.intArg(0) + ") & 2147483647) * 1103515245 + 12345) % 2147483648 / 2147483648.0)");
  }
  return typed(types::make(TypeId::Float), "((random() & 9007199254740991) / 9007199254740992.0)", false);
}

// tsql_float(code, x [, y]): kOperations[code] of the arguments; a result that is no finite
// number (SQRT(-1), LOG(0), EXP(1000)) is SQL Server's domain error 3623.
void floatFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  for (int i = 1; i < argc; ++i)
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  const FloatOperation& op = kOperations[sqlite3_value_int(argv[0])];
  double x = sqlite3_value_double(argv[1]);
  double r = argc > 2 ? op.binary(x, sqlite3_value_double(argv[2])) : op.unary(x);
  if (!std::isfinite(r)) return raiseFromFunction(ctx, SqlError(message(3623, {}, 0)));
  sqlite3_result_double(ctx, r);
}

constexpr FunctionDef kFunctions[] = {
    {"abs", 1, 1, abs},
    {"round", 2, 3, round},
    {"floor", 1, 1, floorOrCeiling},
    {"ceiling", 1, 1, floorOrCeiling},
    {"power", 2, 2, powerOf},
    {"sqrt", 1, 1, floatFunction},
    {"square", 1, 1, floatFunction},
    {"exp", 1, 1, floatFunction},
    {"log", 1, 2, floatFunction},
    {"log10", 1, 1, floatFunction},
    {"sin", 1, 1, floatFunction},
    {"cos", 1, 1, floatFunction},
    {"tan", 1, 1, floatFunction},
    {"asin", 1, 1, floatFunction},
    {"acos", 1, 1, floatFunction},
    {"atan", 1, 1, floatFunction},
    {"cot", 1, 1, floatFunction},
    {"atn2", 2, 2, floatFunction},
    {"pi", 0, 0, pi},
    {"sign", 1, 1, sign},
    {"degrees", 1, 1, angle},
    {"radians", 1, 1, angle},
    {"rand", 0, 1, rand},
};

constexpr RuntimeFunction kRuntime[] = {
    {"tsql_float", -1, floatFn},
};

}  // namespace

FunctionFamily mathsFamily() { return {kFunctions, kRuntime}; }

}  // namespace engine
