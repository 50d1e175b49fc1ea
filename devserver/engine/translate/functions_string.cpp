// String functions: LEN, DATALENGTH, UPPER, LOWER, LTRIM, RTRIM, TRIM, SUBSTRING, LEFT, RIGHT,
// REPLICATE, CHARINDEX, PATINDEX, REPLACE, STUFF, SPACE, STR, REVERSE, QUOTENAME, CONCAT, CHAR,
// NCHAR, ASCII and UNICODE, and the SQLite functions they call (tsql_charindex, tsql_replace,
// tsql_replicate, tsql_cap, tsql_reverse, tsql_patindex; LEN, DATALENGTH and SUBSTRING run in
// sql_functions.cpp's). A result's size is known before it is built: a non-max one is cut to
// 8,000 bytes (4,000 characters for nvarchar), a (max) one past the statement's limit fails
// with 701.
// Lengths count characters as SQL Server does (trailing blanks ignored by LEN); searching and
// replacing follow the collation's case folding. Each gives NULL for a NULL argument.

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "engine/catalog/sqlite_db.h"
#include "engine/translate/functions.h"
#include "engine/translate/translate_util.h"
#include "engine/values/collation.h"
#include "engine/values/code_page.h"
#include "engine/values/cp936.h"
#include "engine/values/sql_error.h"
#include "engine/values/text.h"
#include "engine/values/types.h"

namespace engine {
namespace {

using tsql::TypeId;
using types::Family;

Typed len(const FunctionCall& call) {
  // Binary counts its bytes: as text it would end at the first zero byte.
  Typed a = call.arg(0);
  if (types::family(a.type.id) == Family::Binary)
    return typed(types::make(TypeId::Int), "length(CAST(" + a.sql + " AS BLOB))");
  return typed(types::make(TypeId::Int), "tsql_len(" + call.stringArg(0).sql + ")");
}

Typed datalength(const FunctionCall& call) {
  Typed a = call.arg(0);
  Typed r;
  r.type = types::make(TypeId::Int);
  const int cp = codepage::of(a.type);
  int kind = types::isUnicode(a.type.id)  ? 1
             : types::isString(a.type.id) ? (cp == codepage::kServer ? 0 : -cp)
                                          : types::storedLength(a.type);
  if (types::family(a.type.id) == Family::Decimal) kind = types::storedLength(a.type);
  r.sql = "tsql_datalength(" + a.sql + ", " + std::to_string(kind) + ")";
  return r;
}

// UPPER, LOWER: the argument's type, changed text.
Typed sameTypeText(const FunctionCall& call, const char* before, const char* after) {
  Typed a = call.stringArg(0);
  return typed(a.type, before + a.sql + after);
}

Typed upper(const FunctionCall& call) { return sameTypeText(call, "upper(", ")"); }
Typed lower(const FunctionCall& call) { return sameTypeText(call, "tsql_lower(", ")"); }

// LTRIM, RTRIM, TRIM: blanks cut, as varchar or nvarchar of the argument's length, so that a
// char column's padding does not come back with the result.
Typed trimmed(const FunctionCall& call) {
  Typed a = call.stringArg(0);
  tsql::DataType type = a.type;
  if (type.id == TypeId::Char) type.id = TypeId::VarChar;
  if (type.id == TypeId::NChar) type.id = TypeId::NVarChar;
  const char* fn = call.name == "ltrim" ? "ltrim(" : call.name == "rtrim" ? "rtrim(" : "trim(";
  return typed(type, fn + a.sql + ", ' ')");
}

// SUBSTRING, LEFT, RIGHT: a part of the argument, as varchar(max)/nvarchar(max) for a LOB.
// SUBSTRING of binary, varbinary or image counts bytes and gives varbinary; LEFT and RIGHT
// take it as a string.
Typed part(const FunctionCall& call) {
  Typed a = call.arg(0);
  const bool bytes = call.name == "substring" && types::family(a.type.id) == types::Family::Binary;
  if (!bytes) a = call.asString(std::move(a));
  Typed start = call.arg(1);
  Typed r;
  r.type = a.type;
  if (bytes)
    r.type = types::make(TypeId::VarBinary, types::isLob(a.type.id) ? -1 : a.type.length);
  else if (types::isLob(r.type.id))
    r.type = types::make(types::isUnicode(r.type.id) ? TypeId::NVarChar : TypeId::VarChar, -1);
  std::string startSql =
      call.tr.convert(start, types::make(TypeId::BigInt), ConvertMode::Implicit);
  if (call.name == "substring") {
    std::string length =
        call.tr.convert(call.arg(2), types::make(TypeId::BigInt), ConvertMode::Implicit);
    r.sql = "tsql_substring(" + a.sql + ", " + startSql + ", " + length + ")";
  } else if (call.name == "left") {
    r.sql = "tsql_substring(" + a.sql + ", 1, " + startSql + ")";
  } else {
    r.sql = "(CASE WHEN " + startSql + " <= 0 THEN '' ELSE substr(" + a.sql + ", -(" + startSql +
            ")) END)";
  }
  return r;
}

// A string result of the argument's family: nvarchar or varchar, `length` long, (max) for LOBs.
tsql::DataType textResult(const tsql::DataType& from, int length) {
  bool unicode = types::isUnicode(from.id);
  if (types::isLob(from.id) || from.length == -1) return types::make(unicode ? TypeId::NVarChar : TypeId::VarChar, -1);
  int limit = unicode ? 4000 : 8000;
  return types::make(unicode ? TypeId::NVarChar : TypeId::VarChar, std::min(std::max(length, 1), limit));
}

// What a string result may hold, as the run-time functions below take it: 0 varchar (8,000
// bytes), 1 nvarchar (4,000 characters), 2 (max) (up to the statement's limit).
std::string capOf(const tsql::DataType& result) {
  if (types::isLob(result.id) || result.length == -1) return "2";
  return types::isUnicode(result.id) ? "1" : "0";
}

Typed replicate(const FunctionCall& call) {
  Typed s = call.stringArg(0);
  tsql::DataType type = textResult(s.type, 8000);
  return typed(type, "tsql_replicate(" + s.sql + ", " + call.intArg(1) + ", " + capOf(type) + ")");
}

Typed charindex(const FunctionCall& call) {
  Typed find = call.stringArg(0), in = call.stringArg(1);
  Typed r;
  r.type = types::make(TypeId::Int);
  std::string start = call.argCount() > 2 ? call.intArg(2) : "1";
  r.sql = "tsql_charindex(" + find.sql + ", " + in.sql + ", " + start + ")";
  return r;
}

Typed patindex(const FunctionCall& call) {
  Typed pattern = call.stringArg(0), in = call.stringArg(1);
  return typed(types::make(TypeId::Int), "tsql_patindex(" + pattern.sql + ", " + in.sql + ")");
}

Typed replaceText(const FunctionCall& call) {
  Typed s = call.stringArg(0), from = call.stringArg(1), to = call.stringArg(2);
  tsql::DataType type =
      textResult(types::isUnicode(s.type.id) || types::isUnicode(from.type.id) || types::isUnicode(to.type.id)
                     ? types::make(TypeId::NVarChar, 4000)
                     : s.type,
                 8000);
  return typed(type, "tsql_replace(" + s.sql + ", " + from.sql + ", " + to.sql + ", " + capOf(type) + ")");
}

Typed stuff(const FunctionCall& call) {
  Typed s = call.stringArg(0), insert = call.stringArg(3);
  Typed r;
  r.type = textResult(types::isUnicode(insert.type.id) ? types::make(TypeId::NVarChar, 4000) : s.type, 8000);
  std::string start = call.intArg(1), length = call.intArg(2);
  r.sql = "(CASE WHEN " + start + " < 1 OR " + start + " > length(" + s.sql + ") OR " + length +
          " < 0 THEN NULL ELSE tsql_cap(substr(" + s.sql + ", 1, " + start + " - 1) || coalesce(" + insert.sql +
          ", '') || substr(" + s.sql + ", " + start + " + " + length + "), " + capOf(r.type) + ") END)";
  return r;
}

Typed space(const FunctionCall& call) {
  Typed r;
  r.type = types::make(TypeId::VarChar, 8000);
  std::string n = call.intArg(0);
  // varchar(8000): never more than 8,000 blanks, however many are asked for.
  r.sql = "(CASE WHEN " + n + " < 0 THEN NULL ELSE printf('%*s', min(" + n + ", 8000), '') END)";
  return r;
}

// STR(f, length = 10, decimals = 0): right-aligned; too long a number gives asterisks.
Typed str(const FunctionCall& call) {
  Typed r;
  int length = call.argCount() > 1 ? translate::literalInt(*call.e.args[1]) : 10;
  if (length <= 0) length = 10;
  r.type = types::make(TypeId::VarChar, length);
  std::string len = call.argCount() > 1 ? call.intArg(1) : "10";
  std::string decimals = call.argCount() > 2 ? "min(" + call.intArg(2) + ", 16)" : "0";
  std::string text = "printf('%*.*f', " + len + ", " + decimals + ", " + call.floatArg(0) + ")";
  r.sql = "(CASE WHEN length(" + text + ") > " + len + " THEN substr('" + std::string(8000 > 64 ? 64 : 0, '*') +
          "', 1, " + len + ") ELSE " + text + " END)";
  return r;
}

Typed reverse(const FunctionCall& call) {
  Typed s = call.stringArg(0);
  return typed(textResult(s.type, s.type.length), "tsql_reverse(" + s.sql + ")");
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
  // An int argument, as SQL Server takes it: binary reads as the int its last four bytes make.
  std::string n = call.tr.convert(call.arg(0), types::make(TypeId::Int), ConvertMode::Implicit);
  std::string top = national ? "1114111" : "255";
  r.sql = "(CASE WHEN " + n + " BETWEEN 0 AND " + top + " THEN char(" + n + ") END)";
  return r;
}

Typed codeOf(const FunctionCall& call) {
  return typed(types::make(TypeId::Int), "unicode(" + call.stringArg(0).sql + ")");
}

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

// The bytes of `s` (UTF-8) a result of kind `cap` keeps: a varchar up to 8,000 code page 936
// bytes, an nvarchar up to 4,000 UTF-16 units, a (max) all of it.
size_t keptBytes(std::string_view s, int64_t cap) {
  if (cap == 0) return cp936::prefix(s, 8000).size();
  if (cap != 1) return s.size();
  size_t units = 0, at = 0;
  while (at < s.size()) {
    size_t next = at;
    units += text::next(s, next) > 0xFFFF ? 2 : 1;
    if (units > 4000) break;
    at = next;
  }
  return at;
}

// Whether a (max) result of `bytes` passes the statement's limit (SQLite's length limit).
bool pastLimit(sqlite3_context* ctx, size_t bytes) {
  return bytes > static_cast<size_t>(sqlite3_limit(sqlite3_context_db_handle(ctx), SQLITE_LIMIT_LENGTH, -1));
}

// A non-max result is always under 8,000 characters, which no UTF-8 form passes in 32,000 bytes.
constexpr size_t kEnoughForNonMax = 32000;

void resultText(sqlite3_context* ctx, std::string_view s, int64_t cap) {
  if (cap == 2 && pastLimit(ctx, s.size())) return sqlite3_result_error_toobig(ctx);
  sqlite3_result_text64(ctx, s.data(), keptBytes(s, cap), SQLITE_TRANSIENT, SQLITE_UTF8);
}

std::string_view textArg(sqlite3_value* v) {
  return {reinterpret_cast<const char*>(sqlite3_value_text(v)), static_cast<size_t>(sqlite3_value_bytes(v))};
}

// tsql_cap(s, cap): `s` cut as a result of kind `cap` is (see keptBytes).
void capFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  resultText(ctx, textArg(argv[0]), sqlite3_value_int64(argv[1]));
}

// tsql_replicate(s, n, cap): `s` n times, its size known before it is built: a non-max
// result stops at what it keeps, a (max) one past the statement's limit is refused (701).
void replicateFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  for (int i = 0; i < 2; ++i)
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  std::string_view s = textArg(argv[0]);
  int64_t n = sqlite3_value_int64(argv[1]), cap = sqlite3_value_int64(argv[2]);
  if (n < 0) return sqlite3_result_null(ctx);
  if (s.empty() || n == 0) return sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
  uint64_t copies = static_cast<uint64_t>(n);
  if (cap != 2) copies = std::min<uint64_t>(copies, kEnoughForNonMax / s.size() + 1);
  else if (copies > std::numeric_limits<size_t>::max() / s.size() || pastLimit(ctx, copies * s.size()))
    return sqlite3_result_error_toobig(ctx);
  std::string out;
  out.reserve(copies * s.size());
  for (uint64_t i = 0; i < copies; ++i) out.append(s);
  resultText(ctx, out, cap);
}

// tsql_replace(s, from, to, cap): every `from` replaced, matched with the collation's case
// folding. A first walk sizes the result: a non-max one stops at what it keeps, a (max) one
// past the statement's limit is refused (701) before anything is built.
void replaceFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  for (int i = 0; i < 3; ++i)
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  std::string_view s = textArg(argv[0]), f = textArg(argv[1]), t = textArg(argv[2]);
  const int64_t cap = sqlite3_value_int64(argv[3]);
  std::vector<char32_t> needle;
  for (size_t p = 0; p < f.size();) needle.push_back(text::fold(text::next(f, p)));
  std::vector<std::pair<char32_t, size_t>> hay;  // folded character, byte offset
  for (size_t p = 0; p < s.size();) {
    size_t at = p;
    hay.emplace_back(text::fold(text::next(s, p)), at);
  }
  // Calls emit with each piece of the result in order, while `more` says go on.
  auto walk = [&](auto&& emit, auto&& more) {
    size_t i = 0;
    while (i < hay.size() && more()) {
      bool match = !needle.empty() && i + needle.size() <= hay.size();
      for (size_t k = 0; match && k < needle.size(); ++k) match = hay[i + k].first == needle[k];
      if (match) {
        emit(t);
        i += needle.size();
      } else {
        size_t end = i + 1 < hay.size() ? hay[i + 1].second : s.size();
        emit(s.substr(hay[i].second, end - hay[i].second));
        ++i;
      }
    }
  };
  size_t size = 0;
  walk([&](std::string_view piece) { size += piece.size(); }, [&] { return cap == 2 || size <= kEnoughForNonMax; });
  if (cap == 2 && pastLimit(ctx, size)) return sqlite3_result_error_toobig(ctx);
  std::string out;
  out.reserve(size);
  walk([&](std::string_view piece) { out.append(piece); }, [&] { return out.size() < size; });
  resultText(ctx, out, cap);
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

constexpr size_t kAny = static_cast<size_t>(-1);

constexpr FunctionDef kFunctions[] = {
    {"len", 1, 1, len},
    {"datalength", 1, 1, datalength},
    {"upper", 1, 1, upper},
    {"lower", 1, 1, lower},
    {"ltrim", 1, 1, trimmed},
    {"rtrim", 1, 1, trimmed},
    {"trim", 1, 1, trimmed},
    {"substring", 3, 3, part},
    {"left", 2, 2, part},
    {"right", 2, 2, part},
    {"replicate", 2, 2, replicate},
    {"charindex", 2, 3, charindex},
    {"patindex", 2, 2, patindex},
    {"replace", 3, 3, replaceText},
    {"stuff", 4, 4, stuff},
    {"space", 1, 1, space},
    {"str", 1, 3, str},
    {"reverse", 1, 1, reverse},
    {"quotename", 1, 2, quotename},
    {"concat", 2, kAny, concat},
    {"char", 1, 1, character},
    {"nchar", 1, 1, character},
    {"ascii", 1, 1, codeOf},
    {"unicode", 1, 1, codeOf},
};

constexpr RuntimeFunction kRuntime[] = {
    {"tsql_charindex", 3, charindexFn},
    {"tsql_replace", 4, replaceFn},
    {"tsql_replicate", 3, replicateFn},
    {"tsql_cap", 2, capFn},
    {"tsql_reverse", 1, reverseFn},
    {"tsql_patindex", 2, patindexFn},
};

}  // namespace

FunctionFamily stringFamily() { return {kFunctions, kRuntime}; }

}  // namespace engine
