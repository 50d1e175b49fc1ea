// Aggregates: MIN, MAX, COUNT, COUNT_BIG, SUM, AVG, with DISTINCT. Strings aggregate under
// the server collation; SUM and AVG keep SQL Server's result types (int for int, decimal(38)
// for decimal, money for smallmoney).

#include <algorithm>

#include "engine/translate/functions.h"
#include "engine/values/sql_error.h"
#include "engine/values/types.h"

namespace engine {
namespace {

using tsql::TypeId;
using types::Family;

std::string distinct(const FunctionCall& call) { return call.e.distinct ? "DISTINCT " : ""; }

Typed minMax(const FunctionCall& call) {
  Typed a = call.arg(0);
  Typed r;
  r.type = a.type;
  std::string inner = ordered(a.sql, a.type);
  r.sql = call.name + "(" + distinct(call) + inner + ")";
  return r;
}

Typed count(const FunctionCall& call) {
  Typed r;
  r.type = types::make(call.name == "count" ? TypeId::Int : TypeId::BigInt);
  r.nullable = false;
  if (call.e.args[0]->as<tsql::StarExpr>()) {
    r.sql = "count(*)";
    return r;
  }
  Typed a = call.arg(0);
  std::string inner = ordered(a.sql, a.type);
  r.sql = "count(" + distinct(call) + inner + ")";
  return r;
}

Typed sumAvg(const FunctionCall& call) {
  const std::string& fn = call.name;
  Typed a = call.arg(0);
  Typed r;
  Family f = types::family(a.type.id);
  if (f != Family::Integer && f != Family::Real && f != Family::Decimal) {
    fail(8117, {types::name(a.type.id), fn == "sum" ? "sum" : "avg"});
  }
  std::string dist = distinct(call);
  if (f == Family::Integer) {
    r.type = types::make(a.type.id == TypeId::BigInt ? TypeId::BigInt : TypeId::Int);
    r.sql = fn == "sum" ? "sum(" + dist + a.sql + ")"
                        : "CAST(avg(" + dist + a.sql + ") AS INTEGER)";
  } else if (f == Family::Real) {
    r.type = types::make(TypeId::Float);
    r.sql = fn + "(" + dist + a.sql + ")";
  } else {
    r.type = a.type;
    if (a.type.id == TypeId::Decimal || a.type.id == TypeId::Numeric) {
      r.type.precision = 38;
      if (fn == "avg") r.type.scale = std::max(6, a.type.scale);
    } else if (a.type.id == TypeId::SmallMoney) {
      r.type = types::declared(types::make(TypeId::Money));
    }
    // Exact, in the engine: SQLite's own sum would add the canonical text as reals.
    int precision = r.type.id == TypeId::Money ? 19 : r.type.id == TypeId::SmallMoney ? 10 : 38;
    r.sql = "tsql_" + fn + "(" + dist + a.sql + ", " + std::to_string(static_cast<int>(r.type.id)) +
            ", " + std::to_string(precision) + ", " + std::to_string(types::scaleOf(r.type)) + ")";
  }
  return r;
}

constexpr FunctionDef kFunctions[] = {
    {"max", 1, 1, minMax},
    {"min", 1, 1, minMax},
    {"count", 1, 1, count},
    {"count_big", 1, 1, count},
    {"sum", 1, 1, sumAvg},
    {"avg", 1, 1, sumAvg},
};

}  // namespace

FunctionFamily aggregateFamily() { return {kFunctions, {}}; }

}  // namespace engine
