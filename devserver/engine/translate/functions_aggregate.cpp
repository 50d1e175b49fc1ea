// Aggregates: MIN, MAX, COUNT, COUNT_BIG, SUM, AVG, with DISTINCT. Strings aggregate under
// the server collation; SUM and AVG keep SQL Server's result types (int for int, decimal(38)
// for decimal, money for smallmoney).

#include <sqlite3.h>

#include <algorithm>
#include <utility>

#include "engine/translate/functions.h"
#include "engine/translate/sql_functions.h"
#include "engine/values/sql_error.h"
#include "engine/values/types.h"

namespace engine {
namespace {

using tsql::TypeId;
using types::Family;

std::string distinct(const FunctionCall& call) { return call.e.distinct ? "DISTINCT " : ""; }

// Set by tsql_null_warn on the thread whose statement runs it; see takeNullEliminated().
thread_local bool nullEliminated = false;

// tsql_null_warn(result, skipped): the aggregate's result; `skipped` true notes the warning.
void nullWarn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_int(argv[1]) != 0) nullEliminated = true;
  sqlite3_result_value(ctx, argv[0]);
}

// Under ANSI_WARNINGS an aggregate over a value that can be NULL tells when it skipped one
// (8153). The NULLs are found in the same pass: a native count of the values beside the count
// of rows, compared once per group. A value that cannot be NULL costs nothing.
std::string warnsOfNulls(const FunctionCall& call, const Typed& a, const std::string& sql) {
  if (!a.nullable || !call.tr.session().ansiWarnings) return sql;
  return "tsql_null_warn(" + sql + ", count(" + a.sql + ") < count(*))";
}

Typed minMax(const FunctionCall& call) {
  call.tr.noteAggregate();
  Typed a = call.arg(0);
  Typed r;
  r.type = a.type;
  std::string inner = ordered(a.sql, a.type);
  r.sql = warnsOfNulls(call, a, call.name + "(" + distinct(call) + inner + ")");
  return r;
}

Typed count(const FunctionCall& call) {
  Typed r;
  r.type = types::make(call.name == "count" ? TypeId::Int : TypeId::BigInt);
  r.nullable = false;
  call.tr.noteAggregate();
  if (call.e.args[0]->as<tsql::StarExpr>()) {
    r.sql = "count(*)";
    return r;
  }
  Typed a = call.arg(0);
  std::string inner = ordered(a.sql, a.type);
  r.sql = warnsOfNulls(call, a, "count(" + distinct(call) + inner + ")");
  return r;
}

Typed sumAvg(const FunctionCall& call) {
  const std::string& fn = call.name;
  call.tr.noteAggregate();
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
  r.sql = warnsOfNulls(call, a, r.sql);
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

constexpr RuntimeFunction kRuntime[] = {
    {"tsql_null_warn", 2, nullWarn},
};

}  // namespace

FunctionFamily aggregateFamily() { return {kFunctions, kRuntime}; }

bool takeNullEliminated() { return std::exchange(nullEliminated, false); }

}  // namespace engine
