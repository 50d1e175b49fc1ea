// Window functions: ROW_NUMBER, RANK, DENSE_RANK, NTILE, PERCENT_RANK, CUME_DIST, LAG, LEAD,
// FIRST_VALUE and LAST_VALUE, which exist only with an OVER clause; SQLite has each of them
// natively. The aggregates over a window are the aggregate family's (functions_aggregate.cpp);
// the window's SQL itself is the translator's (translate_window.cpp).
//
// Each needs ORDER BY in its window (4112); only FIRST_VALUE and LAST_VALUE take a frame
// (10752). Ranks and tiles are bigint, the two distributions float, and the offset and value
// functions have their argument's type.

#include <sqlite3.h>

#include "engine/catalog/sqlite_db.h"
#include "engine/translate/functions.h"
#include "engine/values/sql_error.h"
#include "engine/values/types.h"

namespace engine {
namespace {

using tsql::TypeId;

// The window the call reads must be ordered, and may have a frame only if `framed`.
void orderedWindow(const FunctionCall& call, bool framed) {
  const tsql::WindowSpec& window = *call.e.over;
  if (window.orderBy.empty()) fail(4112, {call.e.name.object()});
  if (window.frame && !framed) fail(10752, {call.e.name.object()});
}

Typed ranking(const FunctionCall& call) {
  orderedWindow(call, false);
  const bool distribution = call.name == "percent_rank" || call.name == "cume_dist";
  return typed(types::make(distribution ? TypeId::Float : TypeId::BigInt), call.name + "()" + call.over);
}

// An argument SQLite would refuse at run time is checked first, with SQL Server's error:
// LAG's and LEAD's offset below zero (8730), NTILE's count below one (4116).
enum class Checked { Offset = 0, Tiles = 1 };

std::string checkedArgument(const FunctionCall& call, size_t i, Checked kind) {
  return "tsql_window_arg(" + call.intArg(i) + ", " + std::to_string(static_cast<int>(kind)) + ")";
}

void windowArg(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  const int64_t v = sqlite3_value_int64(argv[0]);
  if (static_cast<Checked>(sqlite3_value_int(argv[1])) == Checked::Offset) {
    if (v < 0) return raiseFromFunction(ctx, SqlError(message(8730, {}, 0)));
  } else if (v < 1) {
    return raiseFromFunction(ctx, SqlError(message(4116, {}, 0)));
  }
  sqlite3_result_int64(ctx, v);
}

Typed ntile(const FunctionCall& call) {
  orderedWindow(call, false);
  return typed(types::make(TypeId::BigInt), "ntile(" + checkedArgument(call, 0, Checked::Tiles) + ")" + call.over);
}

// LAG and LEAD (value [, offset [, default]]): the default is converted to the value's type.
Typed offsetValue(const FunctionCall& call) {
  orderedWindow(call, false);
  Typed value = call.arg(0);
  std::string sql = call.name + "(" + value.sql;
  if (call.argCount() > 1) sql += ", " + checkedArgument(call, 1, Checked::Offset);
  if (call.argCount() > 2) sql += ", " + call.tr.convert(call.arg(2), value.type, ConvertMode::Implicit);
  return typed(value.type, sql + ")" + call.over);
}

Typed frameValue(const FunctionCall& call) {
  orderedWindow(call, true);
  Typed value = call.arg(0);
  return typed(value.type, call.name + "(" + value.sql + ")" + call.over);
}

constexpr FunctionDef kFunctions[] = {
    {"row_number", 0, 0, ranking},    {"rank", 0, 0, ranking},         {"dense_rank", 0, 0, ranking},
    {"percent_rank", 0, 0, ranking},  {"cume_dist", 0, 0, ranking},    {"ntile", 1, 1, ntile},
    {"lag", 1, 3, offsetValue},       {"lead", 1, 3, offsetValue},     {"first_value", 1, 1, frameValue},
    {"last_value", 1, 1, frameValue},
};

constexpr RuntimeFunction kRuntime[] = {
    {"tsql_window_arg", 2, windowArg},
};

}  // namespace

FunctionFamily windowFamily() { return {kFunctions, kRuntime, Windowing::Only}; }

}  // namespace engine
