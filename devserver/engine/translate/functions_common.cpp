// The common built-ins of client tools and everyday queries: strings (REPLICATE, CHARINDEX,
// REPLACE, STUFF, SPACE, STR, REVERSE, QUOTENAME, CONCAT, CHAR, NCHAR, ASCII, UNICODE,
// ISNUMERIC), NULLIF and IIF, numbers (ROUND, FLOOR, CEILING, POWER, SQRT, RAND) and dates
// (DATEADD, DATEDIFF, DATEPART, YEAR, MONTH, DAY, EOMONTH, SYSDATETIME), and NEWID. Each gives NULL for a
// NULL argument as SQL Server does. Searching and replacing follow the collation's case
// folding. TRY_CAST and TRY_CONVERT are conversions (translator.cpp). PATINDEX too.

#include <sqlite3.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/translate/sql_functions.h"

#include "engine/values/collation.h"
#include "engine/translate/functions.h"
#include "engine/values/sql_error.h"
#include "engine/values/text.h"
#include "engine/translate/translate_util.h"
#include "engine/values/types.h"

namespace engine {
namespace {

using tsql::TypeId;
using types::Family;

tsql::DataType bigint() { return types::make(TypeId::BigInt); }
std::string asInt(const FunctionCall& call, size_t i) {
  return call.tr.convert(call.arg(i), bigint(), ConvertMode::Implicit);
}
std::string asFloat(const FunctionCall& call, size_t i) {
  return call.tr.convert(call.arg(i), types::make(TypeId::Float), ConvertMode::Implicit);
}

// A string result of the argument's family: nvarchar or varchar, `length` long, (max) for LOBs.
tsql::DataType textResult(const tsql::DataType& from, int length) {
  bool unicode = types::isUnicode(from.id);
  if (types::isLob(from.id) || from.length == -1) return types::make(unicode ? TypeId::NVarChar : TypeId::VarChar, -1);
  int limit = unicode ? 4000 : 8000;
  return types::make(unicode ? TypeId::NVarChar : TypeId::VarChar, std::min(std::max(length, 1), limit));
}

Typed replicate(const FunctionCall& call) {
  Typed s = call.stringArg(0);
  Typed r;
  r.type = textResult(s.type, 8000);
  std::string n = asInt(call, 1);
  r.sql = "(CASE WHEN " + n + " < 0 THEN NULL ELSE replace(hex(zeroblob(" + n + ")), '00', " + s.sql + ") END)";
  return r;
}

Typed charindex(const FunctionCall& call) {
  Typed find = call.stringArg(0), in = call.stringArg(1);
  Typed r;
  r.type = types::make(TypeId::Int);
  std::string start = call.argCount() > 2 ? asInt(call, 2) : "1";
  r.sql = "tsql_charindex(" + find.sql + ", " + in.sql + ", " + start + ")";
  return r;
}

Typed patindex(const FunctionCall& call) {
  Typed pattern = call.stringArg(0), in = call.stringArg(1);
  Typed r;
  r.type = types::make(TypeId::Int);
  r.sql = "tsql_patindex(" + pattern.sql + ", " + in.sql + ")";
  return r;
}

Typed replaceText(const FunctionCall& call) {
  Typed s = call.stringArg(0), from = call.stringArg(1), to = call.stringArg(2);
  Typed r;
  r.type = textResult(types::isUnicode(s.type.id) || types::isUnicode(from.type.id) || types::isUnicode(to.type.id)
                          ? types::make(TypeId::NVarChar, 4000)
                          : s.type,
                      8000);
  r.sql = "tsql_replace(" + s.sql + ", " + from.sql + ", " + to.sql + ")";
  return r;
}

Typed stuff(const FunctionCall& call) {
  Typed s = call.stringArg(0), insert = call.stringArg(3);
  Typed r;
  r.type = textResult(types::isUnicode(insert.type.id) ? types::make(TypeId::NVarChar, 4000) : s.type, 8000);
  std::string start = asInt(call, 1), length = asInt(call, 2);
  r.sql = "(CASE WHEN " + start + " < 1 OR " + start + " > length(" + s.sql + ") OR " + length +
          " < 0 THEN NULL ELSE substr(" + s.sql + ", 1, " + start + " - 1) || coalesce(" + insert.sql +
          ", '') || substr(" + s.sql + ", " + start + " + " + length + ") END)";
  return r;
}

Typed space(const FunctionCall& call) {
  Typed r;
  r.type = types::make(TypeId::VarChar, 8000);
  std::string n = asInt(call, 0);
  r.sql = "(CASE WHEN " + n + " < 0 THEN NULL ELSE printf('%*s', " + n + ", '') END)";
  return r;
}

// STR(f, length = 10, decimals = 0): right-aligned; too long a number gives asterisks.
Typed str(const FunctionCall& call) {
  Typed r;
  int length = call.argCount() > 1 ? translate::literalInt(*call.e.args[1]) : 10;
  if (length <= 0) length = 10;
  r.type = types::make(TypeId::VarChar, length);
  std::string len = call.argCount() > 1 ? asInt(call, 1) : "10";
  std::string decimals = call.argCount() > 2 ? "min(" + asInt(call, 2) + ", 16)" : "0";
  std::string text = "printf('%*.*f', " + len + ", " + decimals + ", " + asFloat(call, 0) + ")";
  r.sql = "(CASE WHEN length(" + text + ") > " + len + " THEN substr('" + std::string(8000 > 64 ? 64 : 0, '*') +
          "', 1, " + len + ") ELSE " + text + " END)";
  return r;
}

Typed reverse(const FunctionCall& call) {
  Typed s = call.stringArg(0);
  Typed r;
  r.type = textResult(s.type, s.type.length);
  r.sql = "tsql_reverse(" + s.sql + ")";
  return r;
}

Typed quotename(const FunctionCall& call) {
  Typed s = call.stringArg(0);
  Typed r;
  r.type = types::make(TypeId::NVarChar, 258);
  std::string open = "[", close = "]";
  if (call.argCount() > 1) {
    const std::string* written = translate::stringLiteral(*call.e.args[1]);
    std::string quote = written ? *written : "";
    if (quote == "'" || quote == "\"") open = close = quote;
    else if (quote == "(" || quote == ")") open = "(", close = ")";
    else if (quote == "<" || quote == ">") open = "<", close = ">";
    else if (quote == "{" || quote == "}") open = "{", close = "}";
    else if (quote != "[" && quote != "]") {
      r.sql = "NULL";
      return r;
    }
  }
  std::string o = call.tr.bind(Cell::string(open)), c = call.tr.bind(Cell::string(close));
  std::string cc = call.tr.bind(Cell::string(close + close));
  r.sql = "(CASE WHEN length(" + s.sql + ") > 128 THEN NULL ELSE " + o + " || replace(" + s.sql + ", " + c + ", " +
          cc + ") || " + c + " END)";
  return r;
}

Typed concat(const FunctionCall& call) {
  Typed r;
  bool unicode = false, max = false;
  int length = 0;
  std::vector<Typed> parts;
  for (size_t i = 0; i < call.argCount(); ++i) {
    parts.push_back(call.stringArg(i));
    unicode = unicode || types::isUnicode(parts.back().type.id);
    max = max || parts.back().type.length == -1 || types::isLob(parts.back().type.id);
    length += std::max(parts.back().type.length, 1);
  }
  r.type = max ? types::make(unicode ? TypeId::NVarChar : TypeId::VarChar, -1)
               : textResult(types::make(unicode ? TypeId::NVarChar : TypeId::VarChar, length), length);
  r.nullable = false;
  r.sql = "(";
  for (size_t i = 0; i < parts.size(); ++i) r.sql += (i ? " || " : "") + std::string("coalesce(") + parts[i].sql + ", '')";
  r.sql += ")";
  return r;
}

Typed character(const FunctionCall& call) {
  Typed r;
  bool national = call.name == "nchar";
  r.type = types::make(national ? TypeId::NChar : TypeId::Char, 1);
  std::string n = asInt(call, 0);
  std::string top = national ? "1114111" : "255";
  r.sql = "(CASE WHEN " + n + " BETWEEN 0 AND " + top + " THEN char(" + n + ") END)";
  return r;
}

Typed codeOf(const FunctionCall& call) {
  Typed r;
  r.type = types::make(TypeId::Int);
  r.sql = "unicode(" + call.stringArg(0).sql + ")";
  return r;
}

// ISNUMERIC: 1 for what converts to some number type (digits with one point, a sign, an
// exponent, currency and thousands marks), else 0; NULL gives 0.
Typed isnumeric(const FunctionCall& call) {
  Typed r;
  r.type = types::make(TypeId::Int);
  r.nullable = false;
  r.sql = "tsql_isnumeric(" + call.stringArg(0).sql + ")";
  return r;
}

Typed nullif(const FunctionCall& call) {
  Typed a = call.arg(0), b = call.arg(1);
  Typed r;
  r.type = a.type;
  std::string right = call.tr.convert(b, a.type, ConvertMode::Implicit);
  std::string left = types::isString(a.type.id) ? collated(a.sql) : a.sql;
  r.sql = "(CASE WHEN " + left + " = " + right + " THEN NULL ELSE " + a.sql + " END)";
  return r;
}

Typed iif(const FunctionCall& call) {
  Typed c = call.arg(0), a = call.arg(1), b = call.arg(2);
  Typed r;
  r.type = a.nullLiteral ? b.type : b.nullLiteral ? a.type : types::dominant(a.type, b.type);
  r.sql = "(CASE WHEN " + c.sql + " THEN " + call.tr.convert(a, r.type, ConvertMode::Implicit) + " ELSE " +
          call.tr.convert(b, r.type, ConvertMode::Implicit) + " END)";
  return r;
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
  std::string d = asInt(call, 1);
  std::string x = asFloat(call, 0);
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
  v.sql = std::string(call.name == "floor" ? "floor(" : "ceil(") + asFloat(call, 0) + ")";
  v.type = types::make(TypeId::Float);
  r.sql = types::family(n.type.id) == Family::Integer ? n.sql : call.tr.convert(v, r.type, ConvertMode::Implicit);
  return r;
}

Typed powerOf(const FunctionCall& call) {
  Typed n = call.arg(0);
  Typed r;
  r.type = types::family(n.type.id) == Family::Integer ? types::make(TypeId::Int) : types::make(TypeId::Float);
  Typed v;
  v.sql = "power(" + asFloat(call, 0) + ", " + asFloat(call, 1) + ")";
  v.type = types::make(TypeId::Float);
  r.sql = call.tr.convert(v, r.type, ConvertMode::Implicit);
  return r;
}

Typed squareRoot(const FunctionCall& call) {
  Typed r;
  r.type = types::make(TypeId::Float);
  std::string x = asFloat(call, 0);
  r.sql = "tsql_sqrt(" + x + ")";
  return r;
}

Typed rand(const FunctionCall&) {
  Typed r;
  r.type = types::make(TypeId::Float);
  r.nullable = false;
  r.sql = "((random() & 9007199254740991) / 9007199254740992.0)";
  return r;
}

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

std::string asDate(const FunctionCall& call, size_t i) {
  Typed d = call.arg(i);
  if (types::family(d.type.id) == Family::DateTime) return d.sql;
  return call.tr.convert(d, types::make(TypeId::DateTime), ConvertMode::Implicit);
}

Typed dateadd(const FunctionCall& call) {
  std::string part = datepart(call);
  Typed d = call.arg(2);
  Typed r;
  r.type = types::family(d.type.id) == Family::DateTime ? d.type : types::make(TypeId::DateTime);
  std::string date = asDate(call, 2), n = asInt(call, 1);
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
  const char* high = small ? "2079-06-06 23:59:59.999" : "9999-12-31 23:59:59.999";
  shifted = "tsql_date_range(" + shifted + ", '" + low + "', '" + high + "', '" + types::name(r.type.id) + "')";
  r.sql = "(CASE WHEN " + date + " IS NULL OR " + n + " IS NULL THEN NULL ELSE " + shifted + " END)";
  return r;
}

std::string partValue(const std::string& part, const std::string& date) {
  if (part == "year") return "CAST(strftime('%Y', " + date + ") AS INTEGER)";
  if (part == "quarter") return "((CAST(strftime('%m', " + date + ") AS INTEGER) + 2) / 3)";
  if (part == "month") return "CAST(strftime('%m', " + date + ") AS INTEGER)";
  if (part == "dayofyear") return "CAST(strftime('%j', " + date + ") AS INTEGER)";
  if (part == "day") return "CAST(strftime('%d', " + date + ") AS INTEGER)";
  if (part == "week") return "((CAST(strftime('%j', " + date + ") AS INTEGER) + CAST(strftime('%w', " + date +
                             ", 'start of year') AS INTEGER) - 1) / 7 + 1)";
  if (part == "weekday") return "(CAST(strftime('%w', " + date + ") AS INTEGER) + 1)";
  if (part == "hour") return "CAST(strftime('%H', " + date + ") AS INTEGER)";
  if (part == "minute") return "CAST(strftime('%M', " + date + ") AS INTEGER)";
  if (part == "second") return "CAST(strftime('%S', " + date + ") AS INTEGER)";
  return "CAST(substr(strftime('%f', " + date + "), 4) AS INTEGER)";
}

Typed datepartOf(const FunctionCall& call) {
  Typed r;
  r.type = types::make(TypeId::Int);
  r.sql = partValue(datepart(call), asDate(call, 1));
  return r;
}

Typed yearMonthDay(const FunctionCall& call) {
  Typed r;
  r.type = types::make(TypeId::Int);
  r.sql = partValue(call.name, asDate(call, 0));
  return r;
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
  std::string shift = call.argCount() > 1 ? ", " + asInt(call, 1) + " || ' months'" : "";
  r.sql = "date(" + d + ", 'start of month'" + shift + ", '+1 month', '-1 day')";
  return r;
}

Typed sysdatetime(const FunctionCall&) {
  Typed r;
  r.type = types::make(TypeId::DateTime2, 0, 0, 7);
  r.nullable = false;
  r.sql = "tsql_getdate()";
  return r;
}

// NEWID(): a random (version 4) uniqueidentifier, in the engine's upper-case text form.
Typed newid(const FunctionCall&) {
  Typed r;
  r.type = types::make(TypeId::UniqueIdentifier);
  r.nullable = false;
  r.sql = "(hex(randomblob(4)) || '-' || hex(randomblob(2)) || '-4' || substr(hex(randomblob(2)), 2) || '-' || "
          "substr('89AB', 1 + (random() & 3), 1) || substr(hex(randomblob(2)), 2) || '-' || hex(randomblob(6)))";
  return r;
}

constexpr size_t kAny = static_cast<size_t>(-1);

constexpr FunctionDef kFunctions[] = {
    {"replicate", 2, 2, replicate},   {"charindex", 2, 3, charindex}, {"replace", 3, 3, replaceText},
    {"stuff", 4, 4, stuff},           {"space", 1, 1, space},         {"str", 1, 3, str},
    {"reverse", 1, 1, reverse},       {"quotename", 1, 2, quotename}, {"concat", 2, kAny, concat},
    {"char", 1, 1, character},        {"nchar", 1, 1, character},     {"ascii", 1, 1, codeOf},
    {"unicode", 1, 1, codeOf},        {"isnumeric", 1, 1, isnumeric}, {"nullif", 2, 2, nullif},
    {"iif", 3, 3, iif},               {"round", 2, 3, round},         {"floor", 1, 1, floorOrCeiling},
    {"ceiling", 1, 1, floorOrCeiling}, {"power", 2, 2, powerOf},      {"sqrt", 1, 1, squareRoot},
    {"rand", 0, 1, rand},             {"dateadd", 3, 3, dateadd},     {"datediff", 3, 3, datediff},
    {"datepart", 2, 2, datepartOf},   {"year", 1, 1, yearMonthDay},   {"month", 1, 1, yearMonthDay},
    {"day", 1, 1, yearMonthDay},      {"eomonth", 1, 2, eomonth},     {"sysdatetime", 0, 0, sysdatetime},
    {"newid", 0, 0, newid},           {"patindex", 2, 2, patindex},
};

// tsql_charindex(find, in, start): 1-based position of `find` in `in` from `start`, folding
// case as the collation does; 0 when absent.
void charindexFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  for (int i = 0; i < 3; ++i)
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  std::string find, in;
  std::string_view f(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])), sqlite3_value_bytes(argv[0]));
  std::string_view s(reinterpret_cast<const char*>(sqlite3_value_text(argv[1])), sqlite3_value_bytes(argv[1]));
  std::vector<char32_t> needle, hay;
  for (size_t p = 0; p < f.size();) needle.push_back(text::fold(text::next(f, p)));
  for (size_t p = 0; p < s.size();) hay.push_back(text::fold(text::next(s, p)));
  int64_t start = std::max<int64_t>(sqlite3_value_int64(argv[2]), 1);
  if (needle.empty()) return sqlite3_result_int64(ctx, 0);
  for (size_t i = static_cast<size_t>(start - 1); i + needle.size() <= hay.size(); ++i) {
    if (std::equal(needle.begin(), needle.end(), hay.begin() + static_cast<std::ptrdiff_t>(i)))
      return sqlite3_result_int64(ctx, static_cast<int64_t>(i + 1));
  }
  sqlite3_result_int64(ctx, 0);
}

// tsql_replace(s, from, to): every `from` replaced, matched with the collation's case folding.
void replaceFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  for (int i = 0; i < 3; ++i)
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  std::string_view s(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])), sqlite3_value_bytes(argv[0]));
  std::string_view f(reinterpret_cast<const char*>(sqlite3_value_text(argv[1])), sqlite3_value_bytes(argv[1]));
  std::string_view t(reinterpret_cast<const char*>(sqlite3_value_text(argv[2])), sqlite3_value_bytes(argv[2]));
  std::vector<char32_t> needle;
  for (size_t p = 0; p < f.size();) needle.push_back(text::fold(text::next(f, p)));
  std::vector<std::pair<char32_t, size_t>> hay;  // folded character, byte offset
  for (size_t p = 0; p < s.size();) {
    size_t at = p;
    hay.emplace_back(text::fold(text::next(s, p)), at);
  }
  std::string out;
  size_t i = 0;
  while (i < hay.size()) {
    bool match = !needle.empty() && i + needle.size() <= hay.size();
    for (size_t k = 0; match && k < needle.size(); ++k) match = hay[i + k].first == needle[k];
    if (match) {
      out += t;
      i += needle.size();
    } else {
      size_t end = i + 1 < hay.size() ? hay[i + 1].second : s.size();
      out.append(s.substr(hay[i].second, end - hay[i].second));
      ++i;
    }
  }
  sqlite3_result_text64(ctx, out.data(), out.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// tsql_patindex(pattern, s): where LIKE's `pattern` first matches; a pattern that does not
// start with % can only match at 1.
void patindexFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  for (int i = 0; i < 2; ++i)
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  std::string_view p(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])), sqlite3_value_bytes(argv[0]));
  std::string_view s(reinterpret_cast<const char*>(sqlite3_value_text(argv[1])), sqlite3_value_bytes(argv[1]));
  if (p.empty() || p.front() != '%') return sqlite3_result_int64(ctx, likeMatch(s, p) ? 1 : 0);
  while (!p.empty() && p.front() == '%') p.remove_prefix(1);
  int64_t position = 1;
  for (size_t at = 0; at < s.size(); ++position) {
    if (likeMatch(s.substr(at), p)) return sqlite3_result_int64(ctx, position);
    text::next(s, at);
  }
  sqlite3_result_int64(ctx, 0);
}

void reverseFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  std::string_view s(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])), sqlite3_value_bytes(argv[0]));
  std::vector<std::string_view> chars;
  for (size_t p = 0; p < s.size();) {
    size_t at = p;
    text::next(s, p);
    chars.push_back(s.substr(at, p - at));
  }
  std::string out;
  for (auto it = chars.rbegin(); it != chars.rend(); ++it) out += *it;
  sqlite3_result_text64(ctx, out.data(), out.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void isnumericFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_int(ctx, 0);
  std::string s(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])), sqlite3_value_bytes(argv[0]));
  size_t i = 0, n = s.size();
  while (i < n && (s[i] == ' ' || s[i] == '\t')) ++i;
  while (n > i && (s[n - 1] == ' ' || s[n - 1] == '\t')) --n;
  if (i < n && (s[i] == '$' || s[i] == '+' || s[i] == '-')) ++i;
  if (i < n && (s[i] == '$')) ++i;
  bool digits = false, point = false;
  for (; i < n; ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') digits = true;
    else if (c == ',' && !point) continue;
    else if (c == '.' && !point) point = true;
    else if ((c == 'e' || c == 'E') && digits) {
      ++i;
      if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
      bool exp = false;
      for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) exp = true;
      return sqlite3_result_int(ctx, exp && i == n ? 1 : 0);
    } else {
      return sqlite3_result_int(ctx, 0);
    }
  }
  sqlite3_result_int(ctx, digits || point ? 1 : 0);
}

// tsql_date_range(value, low, high, type): DATEADD's result, or error 517 when it is NULL (out of
// SQLite's calendar) or outside [low, high]; "YYYY-MM-DD ..." texts compare as dates.
void dateRangeFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto text = [&](int i) {
    return std::string_view(reinterpret_cast<const char*>(sqlite3_value_text(argv[i])), sqlite3_value_bytes(argv[i]));
  };
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || text(0) < text(1) || text(0) > text(2)) {
    return raiseFromFunction(ctx, SqlError(message(517, {std::string(text(3))}, 0)));
  }
  sqlite3_result_value(ctx, argv[0]);
}

// SQRT of a negative number is SQL Server's domain error 3623.
void sqrtFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  double x = sqlite3_value_double(argv[0]);
  if (x < 0) return raiseFromFunction(ctx, SqlError(message(3623, {}, 0)));
  sqlite3_result_double(ctx, std::sqrt(x));
}

}  // namespace

std::span<const FunctionDef> commonFunctions() { return kFunctions; }

void registerCommonFunctions(sqlite3* db) {
  const int deterministic = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  sqlite3_create_function(db, "tsql_charindex", 3, deterministic, nullptr, charindexFn, nullptr, nullptr);
  sqlite3_create_function(db, "tsql_replace", 3, deterministic, nullptr, replaceFn, nullptr, nullptr);
  sqlite3_create_function(db, "tsql_reverse", 1, deterministic, nullptr, reverseFn, nullptr, nullptr);
  sqlite3_create_function(db, "tsql_patindex", 2, deterministic, nullptr, patindexFn, nullptr, nullptr);
  sqlite3_create_function(db, "tsql_isnumeric", 1, deterministic, nullptr, isnumericFn, nullptr, nullptr);
  sqlite3_create_function(db, "tsql_sqrt", 1, deterministic, nullptr, sqrtFn, nullptr, nullptr);
  sqlite3_create_function(db, "tsql_date_range", 4, deterministic, nullptr, dateRangeFn, nullptr, nullptr);
}

}  // namespace engine
