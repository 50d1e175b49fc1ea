// Aggregates: MIN, MAX, COUNT, COUNT_BIG, SUM, AVG, with DISTINCT or over a window (OVER).
// Strings aggregate under the server collation; SUM and AVG keep SQL Server's result types
// (int for int, 8115 past its range; decimal(38) for decimal, money for smallmoney).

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

// An aggregate over a window leaves the query's rows as they are; a plain one makes them groups.
void noteGroups(const FunctionCall& call) {
  if (call.over.empty()) call.tr.noteAggregate();
}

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
  return "tsql_null_warn(" + sql + ", count(" + a.sql + ")" + call.over + " < count(*)" + call.over + ")";
}

Typed minMax(const FunctionCall& call) {
  noteGroups(call);
  Typed a = call.arg(0);
  Typed r;
  r.type = a.type;
  std::string inner = ordered(a.sql, a.type);
  r.sql = warnsOfNulls(call, a, call.name + "(" + distinct(call) + inner + ")" + call.over);
  return r;
}

Typed count(const FunctionCall& call) {
  Typed r;
  r.type = types::make(call.name == "count" ? TypeId::Int : TypeId::BigInt);
  r.nullable = false;
  noteGroups(call);
  if (call.e.args[0]->as<tsql::StarExpr>()) {
    r.sql = "count(*)" + call.over;
    return r;
  }
  Typed a = call.arg(0);
  std::string inner = ordered(a.sql, a.type);
  r.sql = warnsOfNulls(call, a, "count(" + distinct(call) + inner + ")" + call.over);
  return r;
}

Typed sumAvg(const FunctionCall& call) {
  const std::string& fn = call.name;
  noteGroups(call);
  Typed a = call.arg(0);
  Typed r;
  Family f = types::family(a.type.id);
  if (f != Family::Integer && f != Family::Real && f != Family::Decimal) {
    fail(8117, {types::name(a.type.id), fn == "sum" ? "sum" : "avg"});
  }
  std::string dist = distinct(call);
  if (f == Family::Integer) {
    r.type = types::make(a.type.id == TypeId::BigInt ? TypeId::BigInt : TypeId::Int);
    if (fn == "avg") {
      r.sql = "CAST(avg(" + dist + a.sql + ")" + call.over + " AS INTEGER)";
    } else if (r.type.id == TypeId::Int) {
      r.sql = "tsql_int_range(sum(" + dist + a.sql + ")" + call.over + ", " +
              std::to_string(static_cast<int>(TypeId::Int)) + ")";
    } else {
      r.sql = "sum(" + dist + a.sql + ")" + call.over;
    }
  } else if (f == Family::Real) {
    r.type = types::make(TypeId::Float);
    r.sql = fn + "(" + dist + a.sql + ")" + call.over;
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
            ", " + std::to_string(precision) + ", " + std::to_string(types::scaleOf(r.type)) + ")" + call.over;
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

FunctionFamily aggregateFamily() { return {kFunctions, kRuntime, Windowing::Aggregate}; }

bool takeNullEliminated() { return std::exchange(nullEliminated, false); }

}  // namespace engine
