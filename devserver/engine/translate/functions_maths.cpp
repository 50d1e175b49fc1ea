// Mathematical functions: ABS, ROUND, FLOOR, CEILING, SIGN, POWER, SQRT, SQUARE, EXP, LOG,
// LOG10, PI, the trigonometric functions, DEGREES, RADIANS and RAND, with SQL Server's result
// types; and tsql_float, which SQLite runs for the float ones and which fails a result that is
// no finite number with 3623. Each gives NULL for a NULL argument.

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>

#include "engine/catalog/sqlite_db.h"
#include "engine/translate/functions.h"
#include "engine/translate/translate_util.h"
#include "engine/values/decimal.h"
#include "engine/values/errors.h"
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

// How tsql_round brings an exact number to its places.
enum RoundMode : int { kRound, kTruncate, kFloor, kCeiling };

// The digits and scale a result of `t` has (money: 19 and 4, an integer: 19 and 0).
std::pair<int, int> exactShape(const tsql::DataType& t) {
  if (t.id == TypeId::Money) return {19, 4};
  if (t.id == TypeId::SmallMoney) return {10, 4};
  if (types::family(t.id) == Family::Integer) return {19, 0};
  return {t.precision ? t.precision : 18, types::scaleOf(t)};
}

// tsql_round(value, places, mode, resultType) for integers, decimals and money, exactly: the
// value in resultType's scale, brought to `places` (negative: tens, hundreds...).
std::string exactRound(const Typed& n, const tsql::DataType& result, const std::string& places,
                       RoundMode mode) {
  auto [precision, scale] = exactShape(result);
  return "tsql_round(" + n.sql + ", " + places + ", " + std::to_string(mode) + ", " +
         std::to_string(static_cast<int>(result.id)) + ", " + std::to_string(precision) + ", " + std::to_string(scale) +
         ")";
}

bool isExact(const tsql::DataType& t) {
  Family f = types::family(t.id);
  return f == Family::Integer || f == Family::Decimal;
}

// ROUND(n, digits [, truncate]) keeps the argument's type; digits may be negative. Integers,
// decimals and money round exactly, half away from zero; a result past the type's digits is
// 8115, as ROUND(748.58, -3) is.
Typed round(const FunctionCall& call) {
  Typed n = call.arg(0);
  Typed r;
  r.type = n.type;
  std::string d = call.intArg(1);
  bool truncate = call.argCount() > 2 && !isZeroLiteral(*call.e.args[2]);
  if (isExact(n.type) && n.type.id != TypeId::Bit) {
    r.sql = exactRound(n, r.type, d, truncate ? kTruncate : kRound);
    return r;
  }
  std::string x = call.floatArg(0);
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

// FLOOR and CEILING: a decimal gives decimal(p, 0), exactly, as money gives money.
Typed floorOrCeiling(const FunctionCall& call) {
  Typed n = call.arg(0);
  Typed r;
  r.type = n.type;
  if (types::family(n.type.id) == Family::Decimal && n.type.id != TypeId::Money && n.type.id != TypeId::SmallMoney)
    r.type = types::make(n.type.id, 0, n.type.precision ? n.type.precision : 18, 0);
  if (types::family(n.type.id) == Family::Integer) {
    r.sql = n.sql;
  } else if (types::family(n.type.id) == Family::Decimal) {
    r.sql = exactRound(n, r.type, "0", call.name == "floor" ? kFloor : kCeiling);
  } else {
    Typed v;
    v.sql = std::string(call.name == "floor" ? "floor(" : "ceil(") + call.floatArg(0) + ")";
    v.type = types::make(TypeId::Float);
    r.sql = call.tr.convert(v, r.type, ConvertMode::Implicit);
  }
  return r;
}

// `d` with its last scale - places digits dropped as `mode` says, at its own scale.
decimal::Decimal roundedTo(const decimal::Decimal& d, int places, int mode) {
  int dropped = d.scale - places;
  if (dropped <= 0) return d;
  if (dropped > decimal::kMaxPrecision) return {0, d.scale};  // past every digit a value has
  __int128 unit = 1;
  for (int i = 0; i < dropped; ++i) unit *= 10;
  __int128 q = d.unscaled / unit, rest = d.unscaled % unit;
  __int128 magnitude = rest < 0 ? -rest : rest;
  switch (mode) {
    case kRound:
      if (magnitude >= unit - magnitude) q += d.unscaled < 0 ? -1 : 1;
      break;
    case kFloor:
      if (rest < 0) --q;
      break;
    case kCeiling:
      if (rest > 0) ++q;
      break;
    default: break;
  }
  return {q * unit, d.scale};
}

// tsql_round(value, places, mode, resultType, precision, scale); NULL for NULL.
void roundFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
    return sqlite3_result_null(ctx);
  const auto type = static_cast<TypeId>(sqlite3_value_int(argv[3]));
  const int precision = sqlite3_value_int(argv[4]), scale = sqlite3_value_int(argv[5]);
  decimal::Decimal d;
  std::optional<decimal::Decimal> value;
  switch (sqlite3_value_type(argv[0])) {
    case SQLITE_INTEGER: value = decimal::Decimal{sqlite3_value_int64(argv[0]), 0}; break;
    case SQLITE_FLOAT: value = decimal::fromDouble(sqlite3_value_double(argv[0]), decimal::kMaxPrecision, scale); break;
    default:
      if (decimal::parseExact(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])), d) == decimal::Status::Ok)
        value = d;
  }
  const int64_t places = std::clamp<int64_t>(sqlite3_value_int64(argv[1]), -100, 100);
  std::optional<decimal::Decimal> r;
  if (value) r = decimal::rescale(roundedTo(*value, static_cast<int>(places), sqlite3_value_int(argv[2])), precision, scale);
  __int128 lo = INT64_MIN, hi = INT64_MAX;
  if (types::family(type) == Family::Integer) std::tie(lo, hi) = types::integerRange(type);
  if (type == TypeId::SmallMoney) std::tie(lo, hi) = std::pair<int64_t, int64_t>{INT32_MIN, INT32_MAX};
  bool ranged = types::family(type) == Family::Integer || type == TypeId::Money || type == TypeId::SmallMoney;
  if (!r || (ranged && (r->unscaled < lo || r->unscaled > hi)))
    return raiseFromFunction(ctx, SqlError(message(8115, {"expression", types::name(type)}, 0)));
  if (types::family(type) == Family::Integer) return sqlite3_result_int64(ctx, static_cast<int64_t>(r->unscaled));
  std::string text = decimal::format(*r);
  sqlite3_result_text64(ctx, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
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
    {"tsql_round", 6, roundFn},
};

}  // namespace

FunctionFamily mathsFamily() { return {kFunctions, kRuntime}; }

}  // namespace engine
