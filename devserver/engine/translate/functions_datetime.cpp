// Date and time functions: GETDATE, CURRENT_TIMESTAMP, SYSDATETIME, DATEADD, DATEDIFF,
// DATEPART, YEAR, MONTH, DAY and EOMONTH, and tsql_date_range, which SQLite runs to keep DATEADD
// inside its type's range. Each gives NULL for a NULL argument.

#include <sqlite3.h>

#include <string>

#include "engine/catalog/sqlite_db.h"
#include "engine/translate/functions.h"
#include "engine/translate/translate_util.h"
#include "engine/values/datetime.h"
#include "engine/values/sql_error.h"
#include "engine/values/types.h"

namespace engine {
namespace {

using tsql::TypeId;
using types::Family;

Typed getdate(const FunctionCall&) {
  return typed(types::make(TypeId::DateTime), "tsql_getdate()", false);
}

Typed sysdatetime(const FunctionCall&) {
  return typed(types::make(TypeId::DateTime2, 0, 0, 7), "tsql_getdate(1)", false);
}

Typed sysdatetimeoffset(const FunctionCall&) {
  return typed(types::make(TypeId::DateTimeOffset, 0, 0, 7), "tsql_getdate(2)", false);
}

Typed sysutcdatetime(const FunctionCall&) {
  return typed(types::make(TypeId::DateTime2, 0, 0, 7), "tsql_getdate(3)", false);
}

Typed getutcdate(const FunctionCall&) { return typed(types::make(TypeId::DateTime), "tsql_getdate(4)", false); }

// TODATETIMEOFFSET(value, zone): the value's local time at the zone's offset; SWITCHOFFSET(value,
// zone): the same instant at it. The zone is '+hh:mm' or a count of minutes.
Typed withOffset(const FunctionCall& call, bool shift) {
  Typed d = call.arg(0), zone = call.arg(1);
  int scale = 7;
  if (d.type.id == TypeId::DateTime2 || d.type.id == TypeId::DateTimeOffset) scale = d.type.scale;
  else if (d.type.id == TypeId::DateTime) scale = 3;
  Typed r;
  r.type = types::make(TypeId::DateTimeOffset, 0, 0, scale);
  std::string value = call.tr.convert(d, r.type, ConvertMode::Implicit);
  r.sql = "tsql_offset(" + value + ", " + zone.sql + ", " + (shift ? "1" : "0") + ")";
  return r;
}

Typed todatetimeoffset(const FunctionCall& call) { return withOffset(call, false); }
Typed switchoffset(const FunctionCall& call) { return withOffset(call, true); }

// The datepart written as the first argument (day, dd, d, month, ...), as SQLite modifiers.
std::string datepart(const FunctionCall& call) {
  const tsql::Expr& e = *call.e.args[0];
  std::string written;
  if (const auto* column = e.as<tsql::ColumnExpr>()) written = column->name.object();
  if (const auto* literal = e.as<tsql::LiteralExpr>()) written = literal->text;
  if (const auto* variable = e.as<tsql::VariableExpr>()) written = variable->name;
  std::string p = translate::lower(written);
  if (p == "year" || p == "yy" || p == "yyyy") return "year";
  if (p == "quarter" || p == "qq" || p == "q") return "quarter";
  if (p == "month" || p == "mm" || p == "m") return "month";
  if (p == "dayofyear" || p == "dy" || p == "y") return "dayofyear";
  if (p == "day" || p == "dd" || p == "d") return "day";
  if (p == "week" || p == "wk" || p == "ww") return "week";
  if (p == "weekday" || p == "dw") return "weekday";
  if (p == "hour" || p == "hh") return "hour";
  if (p == "minute" || p == "mi" || p == "n") return "minute";
  if (p == "second" || p == "ss" || p == "s") return "second";
  if (p == "millisecond" || p == "ms") return "millisecond";
  fail(155, {p, call.e.name.object()});
}

// Whether the type keeps 100-ns ticks in its text (time, datetime2, datetimeoffset): SQLite's
// functions read the first three digits of the fraction only.
bool fine(TypeId id) { return id == TypeId::Time || id == TypeId::DateTime2 || id == TypeId::DateTimeOffset; }

// A date argument as SQLite's functions read it: time, datetime2 and datetimeoffset cut to the
// millisecond (SQLite would round the rest into it) and without the offset (SQLite would apply
// it).
std::string asDate(const FunctionCall& call, size_t i) {
  Typed d = call.arg(i);
  if (fine(d.type.id)) return "substr(" + d.sql + ", 1, 23)";
  if (types::family(d.type.id) == Family::DateTime) return d.sql;
  return call.tr.convert(d, types::make(TypeId::DateTime), ConvertMode::Implicit);
}

Typed dateadd(const FunctionCall& call) {
  std::string part = datepart(call);
  Typed d = call.arg(2);
  Typed r;
  r.type = types::family(d.type.id) == Family::DateTime ? d.type : types::make(TypeId::DateTime);
  std::string date = asDate(call, 2), n = call.intArg(1);
  std::string modifier;
  if (part == "year") modifier = n + " || ' years'";
  else if (part == "quarter") modifier = "(3 * " + n + ") || ' months'";
  else if (part == "month") modifier = n + " || ' months'";
  else if (part == "week") modifier = "(7 * " + n + ") || ' days'";
  else if (part == "day" || part == "dayofyear" || part == "weekday") modifier = n + " || ' days'";
  else if (part == "hour") modifier = n + " || ' hours'";
  else if (part == "minute") modifier = n + " || ' minutes'";
  else if (part == "second") modifier = n + " || ' seconds'";
  else modifier = "(" + n + " / 1000.0) || ' seconds'";
  // SQLite carries 2024-01-31 + 1 month over into March; SQL Server stays in the month's end.
  std::string shifted = "strftime('%Y-%m-%d %H:%M:%f', " + date + ", " + modifier + ")";
  if (part == "year" || part == "quarter" || part == "month") {
    std::string end = "strftime('%Y-%m-%d', " + date + ", 'start of month', " + modifier + ", '+1 month', '-1 day')";
    shifted = "(CASE WHEN strftime('%d', " + shifted + ") <> strftime('%d', " + date + ") THEN " + end +
              " || substr(strftime('%Y-%m-%d %H:%M:%f', " + date + "), 11) ELSE " + shifted + " END)";
  }
  // Past the type's range, or past SQLite's calendar (which gives NULL), is error 517.
  const bool small = r.type.id == TypeId::SmallDateTime;
  const char* low = r.type.id == TypeId::DateTime ? "1753-01-01" : small ? "1900-01-01" : "0001-01-01";
  const char* high = small ? "2079-06-06 23:59:59.999" : "9999-12-31 23:59:59.9999999";
  shifted = "tsql_date_range(" + shifted + ", '" + low + "', '" + high + "', '" + types::name(r.type.id) + "')";
  if (fine(r.type.id)) {
    // The digits of the fraction past the millisecond, and the offset, as they were; then the
    // type's own text (time back on its day).
    shifted = call.tr.convert(typed(r.type, "(" + shifted + " || substr(" + call.arg(2).sql + ", 24))", true),
                              r.type, ConvertMode::Cast);
  }
  r.sql = "(CASE WHEN " + date + " IS NULL OR " + n + " IS NULL THEN NULL ELSE " + shifted + " END)";
  return r;
}

std::string partValue(const std::string& part, const std::string& date, int dateFirst = 7) {
  if (part == "year") return "CAST(strftime('%Y', " + date + ") AS INTEGER)";
  if (part == "quarter") return "((CAST(strftime('%m', " + date + ") AS INTEGER) + 2) / 3)";
  if (part == "month") return "CAST(strftime('%m', " + date + ") AS INTEGER)";
  if (part == "dayofyear") return "CAST(strftime('%j', " + date + ") AS INTEGER)";
  if (part == "day") return "CAST(strftime('%d', " + date + ") AS INTEGER)";
  // Weeks start on the DATEFIRST day: its weekday is 1, and week 2 begins on its first one after
  // 1 January.
  const std::string shift = " + " + std::to_string(7 - dateFirst) + ") % 7)";
  if (part == "week")
    return "((CAST(strftime('%j', " + date + ") AS INTEGER) + ((CAST(strftime('%w', " + date +
           ", 'start of year') AS INTEGER)" + shift + " - 1) / 7 + 1)";
  if (part == "weekday") return "(((CAST(strftime('%w', " + date + ") AS INTEGER)" + shift + " + 1)";
  if (part == "hour") return "CAST(strftime('%H', " + date + ") AS INTEGER)";
  if (part == "minute") return "CAST(strftime('%M', " + date + ") AS INTEGER)";
  if (part == "second") return "CAST(strftime('%S', " + date + ") AS INTEGER)";
  return "CAST(substr(strftime('%f', " + date + "), 4) AS INTEGER)";
}

Typed datepartOf(const FunctionCall& call) {
  return typed(types::make(TypeId::Int), partValue(datepart(call), asDate(call, 1), call.tr.session().dateFirst));
}

Typed yearMonthDay(const FunctionCall& call) {
  return typed(types::make(TypeId::Int), partValue(call.name, asDate(call, 0)));
}

// DATEDIFF counts the boundaries of the part crossed between the two dates.
Typed datediff(const FunctionCall& call) {
  std::string part = datepart(call);
  std::string a = asDate(call, 1), b = asDate(call, 2);
  Typed r;
  r.type = types::make(TypeId::Int);
  auto months = [](const std::string& d) {
    return "(CAST(strftime('%Y', " + d + ") AS INTEGER) * 12 + CAST(strftime('%m', " + d + ") AS INTEGER))";
  };
  auto days = [](const std::string& d) { return "CAST(julianday(date(" + d + ")) AS INTEGER)"; };
  auto seconds = [](const std::string& d, const char* unit) {
    return "CAST(strftime('%s', strftime('%Y-%m-%d %H:%M:%S', " + d + ", 'start of " + unit + "')) AS INTEGER)";
  };
  if (part == "year") r.sql = "(" + partValue("year", b) + " - " + partValue("year", a) + ")";
  else if (part == "quarter") r.sql = "((" + months(b) + " - 1) / 3 - (" + months(a) + " - 1) / 3)";
  else if (part == "month") r.sql = "(" + months(b) + " - " + months(a) + ")";
  else if (part == "week") r.sql = "((" + days(b) + " + 1) / 7 - (" + days(a) + " + 1) / 7)";
  else if (part == "day" || part == "dayofyear" || part == "weekday") r.sql = "(" + days(b) + " - " + days(a) + ")";
  else if (part == "hour")
    r.sql = "((CAST(strftime('%s', " + b + ") AS INTEGER) / 3600) - (CAST(strftime('%s', " + a + ") AS INTEGER) / 3600))";
  else if (part == "minute")
    r.sql = "((CAST(strftime('%s', " + b + ") AS INTEGER) / 60) - (CAST(strftime('%s', " + a + ") AS INTEGER) / 60))";
  else if (part == "second")
    r.sql = "(CAST(strftime('%s', " + b + ") AS INTEGER) - CAST(strftime('%s', " + a + ") AS INTEGER))";
  else
    r.sql = "CAST(round((julianday(" + b + ") - julianday(" + a + ")) * 86400000.0) AS INTEGER)";
  (void)seconds;
  return r;
}

Typed eomonth(const FunctionCall& call) {
  Typed r;
  r.type = types::make(TypeId::Date);
  std::string d = asDate(call, 0);
  std::string shift = call.argCount() > 1 ? ", " + call.intArg(1) + " || ' months'" : "";
  r.sql = "date(" + d + ", 'start of month'" + shift + ", '+1 month', '-1 day')";
  return r;
}

// tsql_date_range(value, low, high, type): DATEADD's result, or error 517 when it is NULL (out of
// SQLite's calendar) or outside [low, high]; "YYYY-MM-DD ..." texts compare as dates.
// tsql_offset(value, zone, shift): see withOffset; NULL for a NULL value, 9812 for a zone that
// is none.
void offsetFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    return sqlite3_result_null(ctx);
  }
  const bool shift = sqlite3_value_int(argv[2]) != 0;
  auto p = datetime::parse(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])));
  std::optional<int> minutes;
  if (sqlite3_value_type(argv[1]) == SQLITE_INTEGER) {
    minutes = static_cast<int>(sqlite3_value_int64(argv[1]));
  } else if (auto zone = datetime::parse("00:00 " + std::string(reinterpret_cast<const char*>(sqlite3_value_text(argv[1]))));
             zone && zone->hasOffset) {
    minutes = zone->offset;
  }
  if (!p || !minutes || *minutes < -840 || *minutes > 840) {
    return raiseFromFunction(ctx, SqlError(message(9812, {shift ? "switchoffset" : "todatetimeoffset"}, 0)));
  }
  if (shift) datetime::shiftOffset(*p, *minutes);
  else p->offset = *minutes;
  const std::string s = datetime::storage(*p, TypeId::DateTimeOffset);
  sqlite3_result_text(ctx, s.c_str(), -1, SQLITE_TRANSIENT);
}

void dateRangeFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto text = [&](int i) {
    return std::string_view(reinterpret_cast<const char*>(sqlite3_value_text(argv[i])), sqlite3_value_bytes(argv[i]));
  };
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || text(0) < text(1) || text(0) > text(2)) {
    return raiseFromFunction(ctx, SqlError(message(517, {std::string(text(3))}, 0)));
  }
  sqlite3_result_value(ctx, argv[0]);
}

constexpr FunctionDef kFunctions[] = {
    {"getdate", 0, 0, getdate},
    {"current_timestamp", 0, 0, getdate},
    {"sysdatetime", 0, 0, sysdatetime},
    {"sysdatetimeoffset", 0, 0, sysdatetimeoffset},
    {"sysutcdatetime", 0, 0, sysutcdatetime},
    {"getutcdate", 0, 0, getutcdate},
    {"todatetimeoffset", 2, 2, todatetimeoffset},
    {"switchoffset", 2, 2, switchoffset},
    {"dateadd", 3, 3, dateadd},
    {"datediff", 3, 3, datediff},
    {"datepart", 2, 2, datepartOf},
    {"year", 1, 1, yearMonthDay},
    {"month", 1, 1, yearMonthDay},
    {"day", 1, 1, yearMonthDay},
    {"eomonth", 1, 2, eomonth},
};

constexpr RuntimeFunction kRuntime[] = {
    {"tsql_date_range", 4, dateRangeFn},
    {"tsql_offset", 3, offsetFn},
};

}  // namespace

FunctionFamily dateTimeFamily() { return {kFunctions, kRuntime}; }

}  // namespace engine
