// SQL functions registered on the engine's connection; see sql_functions.h.

#include "engine/translate/sql_functions.h"

#include "engine/translate/functions.h"

#include <sqlite3.h>
#include <sys/time.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <memory>
#include <vector>
#include <ctime>
#include <limits>

#include "engine/catalog/sqlite_db.h"
#include "engine/values/collation.h"
#include "engine/values/conversion.h"
#include "engine/values/code_page.h"
#include "engine/values/cp936.h"
#include "engine/values/decimal.h"
#include "engine/values/datetime.h"
#include "engine/values/text.h"
#include "engine/values/types.h"

namespace engine {
namespace {

Cell cellOf(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return Cell::integer(sqlite3_value_int64(v));
    case SQLITE_FLOAT: return Cell::real(sqlite3_value_double(v));
    case SQLITE_TEXT:
      return Cell::string(std::string(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                                      sqlite3_value_bytes(v)));
    case SQLITE_BLOB: {
      auto p = static_cast<const char*>(sqlite3_value_blob(v));
      return Cell::blob(std::string(p ? p : "", sqlite3_value_bytes(v)));
    }
    default: return Cell::null();
  }
}

// A text argument whole, NUL characters included.
std::string_view textOf(sqlite3_value* v) {
  auto p = reinterpret_cast<const char*>(sqlite3_value_text(v));
  return p ? std::string_view(p, sqlite3_value_bytes(v)) : std::string_view();
}

void result(sqlite3_context* ctx, const Cell& c) {
  switch (c.kind) {
    case Cell::Kind::Null: sqlite3_result_null(ctx); break;
    case Cell::Kind::Int: sqlite3_result_int64(ctx, c.i); break;
    case Cell::Kind::Real: sqlite3_result_double(ctx, c.d); break;
    case Cell::Kind::Text:
      sqlite3_result_text64(ctx, c.s.data(), c.s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      break;
    case Cell::Kind::Blob:
      sqlite3_result_blob64(ctx, c.s.data(), c.s.size(), SQLITE_TRANSIENT);
      break;
  }
}

void raise(sqlite3_context* ctx, SqlError e) { raiseFromFunction(ctx, std::move(e)); }

tsql::DataType typeArg(sqlite3_value** argv) {
  return types::make(static_cast<tsql::TypeId>(sqlite3_value_int(argv[0])),
                     sqlite3_value_int(argv[1]), sqlite3_value_int(argv[2]),
                     sqlite3_value_int(argv[3]));
}

// The conversions every row of a report meets, answered without building Cells: text that
// already fits a variable-length string target passes unchanged, an integer that fits one is
// written out directly. Anything else (padding, truncation, '?', "*") is convert()'s.
bool quickConv(sqlite3_context* ctx, sqlite3_value** argv) {
  auto from = static_cast<tsql::TypeId>(sqlite3_value_int(argv[2]));
  auto to = static_cast<tsql::TypeId>(sqlite3_value_int(argv[6]));
  if (to != tsql::TypeId::VarChar && to != tsql::TypeId::NVarChar) return false;
  int length = sqlite3_value_int(argv[7]);
  size_t limit = length > 0 ? static_cast<size_t>(length) : std::string_view::npos - 1;
  int type = sqlite3_value_type(argv[0]);
  if (type == SQLITE_TEXT && types::isString(from)) {
    std::string_view s(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])),
                       sqlite3_value_bytes(argv[0]));
    size_t n = to == tsql::TypeId::NVarChar ? text::utf16Length(s) : cp936::lengthIfRepresentable(s);
    if (n > limit) return false;
    sqlite3_result_value(ctx, argv[0]);
    return true;
  }
  if (type == SQLITE_INTEGER && types::family(from) == types::Family::Integer &&
      from != tsql::TypeId::Bit) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, sqlite3_value_int64(argv[0]));
    size_t n = static_cast<size_t>(end - buf);
    if (ec != std::errc() || n > limit) return false;
    sqlite3_result_text(ctx, buf, static_cast<int>(n), SQLITE_TRANSIENT);
    return true;
  }
  return false;
}

// tsql_conv(value, mode, from id/length/precision/scale, to id/length/precision/scale, style
// [, from collation, to collation])
void conv(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (argc == 11 && quickConv(ctx, argv)) return;
  try {
    auto mode = static_cast<ConvertMode>(sqlite3_value_int(argv[1]));
    tsql::DataType from = typeArg(argv + 2), to = typeArg(argv + 6);
    if (argc == 13) {
      from.collation = static_cast<uint64_t>(sqlite3_value_int64(argv[11]));
      to.collation = static_cast<uint64_t>(sqlite3_value_int64(argv[12]));
    }
    result(ctx, convert(cellOf(argv[0]), from, to, mode, sqlite3_value_int(argv[10])));
  } catch (SqlError& e) {
    raise(ctx, std::move(e));
  }
}

bool asDouble(const Cell& c, double& d) {
  if (c.kind == Cell::Kind::Int)
    d = static_cast<double>(c.i);
  else if (c.kind == Cell::Kind::Real)
    d = c.d;
  else
    return false;
  return true;
}

// An operand of exact arithmetic: an integer, or decimal text.
bool asDecimal(const Cell& c, decimal::Decimal& d) {
  if (c.kind == Cell::Kind::Int) {
    d = {c.i, 0};
    return true;
  }
  if (c.kind == Cell::Kind::Real) {
    auto r = decimal::fromDouble(c.d, decimal::kMaxPrecision, 15);
    if (r) d = *r;
    return r.has_value();
  }
  return c.kind == Cell::Kind::Text && decimal::parseExact(c.s, d) == decimal::Status::Ok;
}

// Decimal and money arithmetic, exact and rounded once to the result's scale.
Cell decimalOp(ArithOp code, const Cell& a, const Cell& b, tsql::TypeId resultType,
               int precision, int scale) {
  decimal::Decimal x, y;
  if (!asDecimal(a, x) || !asDecimal(b, y)) fail(8117, {"varchar", "arithmetic"});
  if ((code == ArithOp::Divide || code == ArithOp::Modulo) && y.unscaled == 0) fail(8134);
  decimal::Op op;
  switch (code) {
    case ArithOp::Add: op = decimal::Op::Add; break;
    case ArithOp::Subtract: op = decimal::Op::Subtract; break;
    case ArithOp::Multiply: op = decimal::Op::Multiply; break;
    case ArithOp::Divide: op = decimal::Op::Divide; break;
    case ArithOp::Modulo: op = decimal::Op::Modulo; break;
    default: fail(402, {types::name(resultType), types::name(resultType), "bitwise"});
  }
  auto r = decimal::apply(op, x, y, precision, scale);
  bool money = resultType == tsql::TypeId::Money || resultType == tsql::TypeId::SmallMoney;
  if (r && money) {
    __int128 lo = resultType == tsql::TypeId::Money ? std::numeric_limits<int64_t>::min()
                                                   : std::numeric_limits<int32_t>::min();
    __int128 hi = resultType == tsql::TypeId::Money ? std::numeric_limits<int64_t>::max()
                                                   : std::numeric_limits<int32_t>::max();
    if (r->unscaled < lo || r->unscaled > hi) r.reset();
  }
  if (!r) fail(8115, {"expression", types::name(resultType)});
  return Cell::string(decimal::format(*r));
}

// a `code` b in `resultType`, both already of that type (decimal operands: integers or decimals
// of any scale); NULL when either is.
Cell arithmetic(ArithOp code, const Cell& a, const Cell& b, const tsql::DataType& result) {
  if (a.kind == Cell::Kind::Null || b.kind == Cell::Kind::Null) return Cell::null();
  tsql::TypeId resultType = result.id;
  if (types::family(resultType) == types::Family::Decimal) {
    int precision = resultType == tsql::TypeId::Money        ? 19
                    : resultType == tsql::TypeId::SmallMoney ? 10
                    : result.precision                      ? result.precision
                                                             : decimal::kMaxPrecision;
    return decimalOp(code, a, b, resultType, precision, types::scaleOf(result));
  }
  {
    if (types::family(resultType) == types::Family::Integer && a.kind == Cell::Kind::Int &&
        b.kind == Cell::Kind::Int) {
      int64_t x = a.i, y = b.i, r = 0;
      bool overflow = false;
      switch (code) {
        case ArithOp::Add: overflow = __builtin_add_overflow(x, y, &r); break;
        case ArithOp::Subtract: overflow = __builtin_sub_overflow(x, y, &r); break;
        case ArithOp::Multiply: overflow = __builtin_mul_overflow(x, y, &r); break;
        case ArithOp::Divide:
        case ArithOp::Modulo:
          if (y == 0) fail(8134);
          if (x == std::numeric_limits<int64_t>::min() && y == -1)
            overflow = true;
          else
            r = code == ArithOp::Divide ? x / y : x % y;
          break;
        case ArithOp::BitAnd: r = x & y; break;
        case ArithOp::BitOr: r = x | y; break;
        case ArithOp::BitXor: r = x ^ y; break;
      }
      auto [lo, hi] = types::integerRange(resultType);
      if (overflow || r < lo || r > hi) {
        fail(8115, {"expression", types::name(resultType)});
      }
      return Cell::integer(r);
    }
    double x, y;
    if (!asDouble(a, x) || !asDouble(b, y)) fail(8117, {"varchar", "arithmetic"});
    double r = 0;
    switch (code) {
      case ArithOp::Add: r = x + y; break;
      case ArithOp::Subtract: r = x - y; break;
      case ArithOp::Multiply: r = x * y; break;
      case ArithOp::Divide:
        if (y == 0) fail(8134);
        r = x / y;
        break;
      case ArithOp::Modulo:
        if (y == 0) fail(8134);
        r = std::fmod(x, y);
        break;
      default: fail(402, {"float", "float", "bitwise"});
    }
    if (!std::isfinite(r)) fail(8115, {"expression", types::name(resultType)});
    return Cell::real(r);
  }
}

// tsql_op(code, a, b, resultTypeId, resultPrecision, resultScale)
void op(sqlite3_context* ctx, int, sqlite3_value** argv) {
  try {
    tsql::DataType type = types::make(static_cast<tsql::TypeId>(sqlite3_value_int(argv[3])), 0,
                                      sqlite3_value_int(argv[4]), sqlite3_value_int(argv[5]));
    result(ctx, arithmetic(static_cast<ArithOp>(sqlite3_value_int(argv[0])), cellOf(argv[1]),
                           cellOf(argv[2]), type));
  } catch (SqlError& e) {
    raise(ctx, std::move(e));
  }
}

// tsql_int_range(v, resultTypeId): v, the result of SQLite's own integer + - *, when it is an
// integer within the result type's range; else the overflow error. NULL stays NULL.
void intRange(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const int kind = sqlite3_value_type(argv[0]);
  if (kind == SQLITE_NULL) return sqlite3_result_null(ctx);
  const auto type = static_cast<tsql::TypeId>(sqlite3_value_int(argv[1]));
  const int64_t v = sqlite3_value_int64(argv[0]);
  auto [lo, hi] = types::integerRange(type);
  if (kind == SQLITE_INTEGER && v >= lo && v <= hi) return sqlite3_result_int64(ctx, v);
  raise(ctx, SqlError(message(8115, {"expression", types::name(type)}, 0)));
}

// One operator of a chain, as tsql_chain's first argument spells it.
struct ChainStep {
  ArithOp code;
  bool convertLeft;  // the running value changes type first, from the previous step's
  tsql::DataType type;
};

std::vector<ChainStep> parseChain(const char* text) {
  std::vector<ChainStep> steps;
  int code = 0, conv = 0, id = 0, length = 0, precision = 0, scale = 0, used = 0;
  while (std::sscanf(text, "%d %d %d %d %d %d;%n", &code, &conv, &id, &length, &precision, &scale,
                     &used) == 6) {
    steps.push_back({static_cast<ArithOp>(code), conv != 0,
                     types::make(static_cast<tsql::TypeId>(id), length, precision, scale)});
    text += used;
  }
  return steps;
}

// tsql_chain(steps, first, b1, b2, ...): ((first op1 b1) op2 b2) ... left to right, each step
// as tsql_op computes it. A chain a+b+c+... written as nested tsql_op calls would overflow
// SQLite's parser stack after some thirty terms. `steps` is "code conv id length precision
// scale;" per operator, written by the translator; its parse is kept per statement.
void chain(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  using Steps = std::vector<ChainStep>;
  std::unique_ptr<Steps> parsed;
  auto* steps = static_cast<Steps*>(sqlite3_get_auxdata(ctx, 0));
  if (!steps) {
    parsed = std::make_unique<Steps>(
        parseChain(reinterpret_cast<const char*>(sqlite3_value_text(argv[0]))));
    steps = parsed.get();
  }
  try {
    if (static_cast<size_t>(argc) != steps->size() + 2) fail(50000, {"internal error:", "chain"});
    Cell value = cellOf(argv[1]);
    for (size_t i = 0; i < steps->size(); ++i) {
      const ChainStep& step = (*steps)[i];
      if (step.convertLeft && i > 0) {
        value = convert(value, (*steps)[i - 1].type, step.type, ConvertMode::Implicit, 0);
      }
      value = arithmetic(step.code, value, cellOf(argv[i + 2]), step.type);
    }
    result(ctx, value);
  } catch (SqlError& e) {
    raise(ctx, std::move(e));
  }
  // Last: SQLite may free the kept data at once.
  if (parsed) sqlite3_set_auxdata(ctx, 0, parsed.release(), [](void* p) { delete static_cast<Steps*>(p); });
}

// tsql_like(value, pattern [, escape])
void like(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  Cell v = cellOf(argv[0]), p = cellOf(argv[1]);
  auto asText = [](const Cell& c) {
    return c.kind == Cell::Kind::Int    ? std::to_string(c.i)
           : c.kind == Cell::Kind::Real ? std::to_string(c.d)
                                        : c.s;
  };
  char32_t escape = 0;
  if (argc > 2 && sqlite3_value_type(argv[2]) == SQLITE_TEXT) {
    std::string e = cellOf(argv[2]).s;
    size_t pos = 0;
    if (!e.empty()) escape = text::next(e, pos);
  }
  sqlite3_result_int(ctx, likeMatch(asText(v), asText(p), escape) ? 1 : 0);
}

// tsql_len(value): characters without trailing blanks.
void len(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  std::string_view s = textOf(argv[0]);
  sqlite3_result_int64(ctx, static_cast<int64_t>(text::utf16Length(text::trimTrailingBlanks(s))));
}

// tsql_unpad(value): a value written to a column created under ANSI_PADDING OFF without its
// trailing blanks (text) or zero bytes (binary); one is left of a value that is nothing else.
void unpad(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const int type = sqlite3_value_type(argv[0]);
  if (type != SQLITE_TEXT && type != SQLITE_BLOB) return sqlite3_result_value(ctx, argv[0]);
  const char pad = type == SQLITE_TEXT ? ' ' : '\0';
  const char* bytes = static_cast<const char*>(type == SQLITE_TEXT ? sqlite3_value_text(argv[0])
                                                                   : sqlite3_value_blob(argv[0]));
  int n = sqlite3_value_bytes(argv[0]);
  while (n > 1 && bytes[n - 1] == pad) --n;
  if (type == SQLITE_TEXT) sqlite3_result_text(ctx, bytes, n, SQLITE_TRANSIENT);
  else if (n == 0) sqlite3_result_zeroblob(ctx, 0);  // an empty value, not NULL
  else sqlite3_result_blob(ctx, bytes, n, SQLITE_TRANSIENT);
}

// tsql_datalength(value, unicode)
void datalength(sqlite3_context* ctx, int, sqlite3_value** argv) {
  int type = sqlite3_value_type(argv[0]);
  if (type == SQLITE_NULL) return sqlite3_result_null(ctx);
  if (type == SQLITE_BLOB) return sqlite3_result_int64(ctx, sqlite3_value_bytes(argv[0]));
  // argv[1]: 0 varchar, 1 nvarchar, n > 1 a fixed width in bytes (numbers, dates, decimals
  // whatever SQLite keeps them as), -n varchar in code page n
  int kind = sqlite3_value_int(argv[1]);
  if (type == SQLITE_INTEGER || type == SQLITE_FLOAT || kind > 1) {
    return sqlite3_result_int64(ctx, kind);
  }
  std::string_view s = textOf(argv[0]);
  size_t n = kind == 1 ? 2 * text::utf16Length(s) : kind < 0 ? codepage::length(-kind, s) : cp936::length(s);
  sqlite3_result_int64(ctx, static_cast<int64_t>(n));
}

// tsql_substring(value, start, length): 1-based; a start before 1 eats into length.
void substring(sqlite3_context* ctx, int, sqlite3_value** argv) {
  for (int i = 0; i < 3; ++i) {
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  }
  std::string_view s = textOf(argv[0]);
  int64_t start = sqlite3_value_int64(argv[1]), length = sqlite3_value_int64(argv[2]);
  if (length < 0) {
    raise(ctx, SqlError(message(537, {}, 0)));
    return;
  }
  int64_t end = start + length;  // exclusive, 1-based
  if (start < 1) start = 1;
  // Binary data counts bytes and stays binary.
  if (sqlite3_value_type(argv[0]) == SQLITE_BLOB) {
    const auto size = static_cast<int64_t>(sqlite3_value_bytes(argv[0]));
    const int64_t from = std::min(start - 1, size), to = std::max(from, std::min(end - 1, size));
    const auto* bytes = static_cast<const char*>(sqlite3_value_blob(argv[0]));
    return sqlite3_result_blob64(ctx, bytes ? bytes + from : "", static_cast<sqlite3_uint64>(to - from),
                                 SQLITE_TRANSIENT);
  }
  // Positions count UTF-16 units, as LEN does: a cut through a surrogate pair keeps its half.
  std::string out;
  int64_t index = 1;
  for (size_t pos = 0; pos < s.size() && index < end;) {
    size_t before = pos;
    char32_t c = text::next(s, pos);
    if (c < 0x10000) {
      if (index >= start) out.append(s, before, pos - before);
      ++index;
      continue;
    }
    bool high = index >= start, low = index + 1 >= start && index + 1 < end;
    if (high && low) {
      out.append(s, before, pos - before);
    } else if (high) {
      text::append(out, 0xD800 + ((c - 0x10000) >> 10));
    } else if (low) {
      text::append(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
    }
    index += 2;
  }
  sqlite3_result_text64(ctx, out.data(), out.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// tsql_recursion(level, limit): the level of a row a recursive CTE makes, or 530 when it is past
// OPTION (MAXRECURSION limit).
void recursion(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const int64_t level = sqlite3_value_int64(argv[0]), limit = sqlite3_value_int64(argv[1]);
  if (level > limit) return raise(ctx, SqlError(message(530, {std::to_string(limit)}, 0)));
  sqlite3_result_int64(ctx, level);
}

// tsql_row_count(n, least): an OFFSET (least 0) or FETCH (least 1) row count as the statement
// runs; 10742 / 10744 below `least` or NULL.
void rowCount(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const int64_t least = sqlite3_value_int64(argv[1]);
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_int64(argv[0]) < least)
    return raise(ctx, SqlError(message(least > 0 ? 10744 : 10742, {}, 0)));
  sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
}

// A rowversion as binary(8), the high byte first.
void rowversionResult(sqlite3_context* ctx, int64_t v) {
  unsigned char b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(static_cast<uint64_t>(v) >> (8 * (7 - i)));
  sqlite3_result_blob(ctx, b, 8, SQLITE_TRANSIENT);
}

// The database's timestamp counter, kept in main.dbts: tsql_rowversion(dbid) takes its next
// value (a row's new timestamp), tsql_dbts(dbid) reads the last one given (@@DBTS). A database
// starts at 2000 (0x7D0), as a new one does in SQL Server.
void counter(sqlite3_context* ctx, sqlite3_value** argv, bool next) {
  sqlite3* db = sqlite3_context_db_handle(ctx);
  const char* sql = next ? "INSERT INTO main.dbts(dbid, value) VALUES (?1, 2001) "
                           "ON CONFLICT(dbid) DO UPDATE SET value = value + 1 RETURNING value"
                         : "SELECT coalesce((SELECT value FROM main.dbts WHERE dbid = ?1), 2000)";
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
  int64_t value = 0;
  if (rc == SQLITE_OK) {
    sqlite3_bind_int64(s, 1, sqlite3_value_int64(argv[0]));
    rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) value = sqlite3_column_int64(s, 0);
    while (rc == SQLITE_ROW) rc = sqlite3_step(s);
  }
  sqlite3_finalize(s);
  if (rc != SQLITE_DONE) return sqlite3_result_error(ctx, sqlite3_errmsg(db), -1);
  rowversionResult(ctx, value);
}

void rowversion(sqlite3_context* ctx, int, sqlite3_value** argv) { counter(ctx, argv, true); }
void dbts(sqlite3_context* ctx, int, sqlite3_value** argv) { counter(ctx, argv, false); }

// tsql_getdate(): local time in the engine's datetime form, to the millisecond.
// tsql_getdate(kind): the same as kind 0; 1 local time as datetime2(7) (SYSDATETIME), 2 with
// its offset as datetimeoffset(7) (SYSDATETIMEOFFSET), 3 UTC as datetime2(7) (SYSUTCDATETIME),
// 4 UTC as datetime (GETUTCDATE).
void getdate(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  const int kind = argc > 0 ? sqlite3_value_int(argv[0]) : 0;
  datetime::Parts p = datetime::now(kind >= 3);
  if (kind != 2) p.offset = 0;
  const tsql::TypeId type = kind == 0 || kind == 4 ? tsql::TypeId::DateTime
                            : kind == 2            ? tsql::TypeId::DateTimeOffset
                                                   : tsql::TypeId::DateTime2;
  datetime::roundTo(p, type, 7);
  std::string s = datetime::storage(p, type);
  sqlite3_result_text(ctx, s.c_str(), -1, SQLITE_TRANSIENT);
}

// tsql_lower(value): lower case under the collation's folding.
void lower(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  std::string_view s = textOf(argv[0]);
  std::string out;
  for (size_t pos = 0; pos < s.size();) text::append(out, text::fold(text::next(s, pos)));
  sqlite3_result_text64(ctx, out.data(), out.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// tsql_sum(value, resultTypeId, precision, scale) and tsql_avg(...) over decimals and money:
// exact sums, the average as the sum divided by the count at the result's scale; as aggregates
// and over windows.
// SQLite's aggregate memory is aligned for 8 bytes only: the 128-bit sum is copied in and out.
struct DecimalAggregate {
  unsigned char sum[sizeof(decimal::Decimal)];
  int64_t count;
  int scale;  // the result's
  bool failed;

  decimal::Decimal load() const {
    decimal::Decimal d;
    std::memcpy(&d, sum, sizeof d);
    return d;
  }
  void store(const decimal::Decimal& d) { std::memcpy(sum, &d, sizeof d); }
};

// SQLite's aggregate memory (zeroed, the same block on every call) is aligned for 8 bytes only;
// the state's 128-bit integers want 16, so it lives at the first suitable address inside.
DecimalAggregate* decimalState(sqlite3_context* ctx, bool create) {
  constexpr std::size_t kAlign = alignof(DecimalAggregate);
  void* raw = sqlite3_aggregate_context(ctx, create ? static_cast<int>(sizeof(DecimalAggregate) + kAlign) : 0);
  if (!raw) return nullptr;
  auto address = (reinterpret_cast<std::uintptr_t>(raw) + kAlign - 1) & ~(std::uintptr_t{kAlign} - 1);
  return reinterpret_cast<DecimalAggregate*>(address);
}

// Adds the row's value to the sum, or over a window (`leaving`) takes away the value of a row
// that leaves the frame.
void decimalAdd(sqlite3_context* ctx, sqlite3_value** argv, bool leaving) {
  auto* state = decimalState(ctx, true);
  if (!state || state->failed || sqlite3_value_type(argv[0]) == SQLITE_NULL) return;
  try {
    Cell sum = decimalOp(leaving ? ArithOp::Subtract : ArithOp::Add, Cell::string(decimal::format(state->load())),
                         cellOf(argv[0]), static_cast<tsql::TypeId>(sqlite3_value_int(argv[1])),
                         sqlite3_value_int(argv[2]), sqlite3_value_int(argv[3]));
    decimal::Decimal d;
    decimal::parseExact(sum.s, d);
    state->store(d);
    state->scale = sqlite3_value_int(argv[3]);
    state->count += leaving ? -1 : 1;
  } catch (SqlError& e) {
    state->failed = true;
    raise(ctx, std::move(e));
  }
}

void decimalStep(sqlite3_context* ctx, int, sqlite3_value** argv) { decimalAdd(ctx, argv, false); }
void decimalInverse(sqlite3_context* ctx, int, sqlite3_value** argv) { decimalAdd(ctx, argv, true); }

// The sum or average so far; SQLite asks for it once at a group's end, and over a window once
// for each row's frame.
void decimalResult(sqlite3_context* ctx, bool average) {
  auto* state = decimalState(ctx, false);
  if (!state || state->failed || state->count == 0) return sqlite3_result_null(ctx);
  if (!average) return result(ctx, Cell::string(decimal::format(state->load())));
  auto avg = decimal::apply(decimal::Op::Divide, state->load(), {state->count, 0},
                            decimal::kMaxPrecision, state->scale);
  if (!avg) return raise(ctx, SqlError(message(8115, {"expression", "numeric"}, 0)));
  result(ctx, Cell::string(decimal::format(*avg)));
}

void sumResult(sqlite3_context* ctx) { decimalResult(ctx, false); }
void avgResult(sqlite3_context* ctx) { decimalResult(ctx, true); }

}  // namespace

void registerSqlFunctions(sqlite3* db) {
  const int deterministic = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  sqlite3_create_function(db, "tsql_conv", 11, deterministic, nullptr, conv, nullptr, nullptr);
  sqlite3_create_function(db, "tsql_conv", 13, deterministic, nullptr, conv, nullptr, nullptr);
  sqlite3_create_window_function(db, "tsql_sum", 4, deterministic, nullptr, decimalStep, sumResult, sumResult,
                                 decimalInverse, nullptr);
  sqlite3_create_window_function(db, "tsql_avg", 4, deterministic, nullptr, decimalStep, avgResult, avgResult,
                                 decimalInverse, nullptr);
  sqlite3_create_function(db, "tsql_op", 6, deterministic, nullptr, op, nullptr, nullptr);
  sqlite3_create_function(db, "tsql_int_range", 2, deterministic, nullptr, intRange, nullptr, nullptr);
  sqlite3_create_function(db, "tsql_chain", -1, deterministic, nullptr, chain, nullptr, nullptr);
  sqlite3_create_function(db, "tsql_like", 2, deterministic, nullptr, like, nullptr, nullptr);
  sqlite3_create_function(db, "tsql_like", 3, deterministic, nullptr, like, nullptr, nullptr);
  sqlite3_create_function(db, "tsql_len", 1, deterministic, nullptr, len, nullptr, nullptr);
  sqlite3_create_function(db, "tsql_unpad", 1, deterministic, nullptr, unpad, nullptr, nullptr);
  sqlite3_create_function(db, "tsql_datalength", 2, deterministic, nullptr, datalength, nullptr,
                          nullptr);
  sqlite3_create_function(db, "tsql_substring", 3, deterministic, nullptr, substring, nullptr,
                          nullptr);
  sqlite3_create_function(db, "tsql_lower", 1, deterministic, nullptr, lower, nullptr, nullptr);
  sqlite3_create_function(db, "tsql_recursion", 2, deterministic, nullptr, recursion, nullptr, nullptr);
  sqlite3_create_function(db, "tsql_row_count", 2, deterministic, nullptr, rowCount, nullptr, nullptr);
  sqlite3_create_function(db, "tsql_getdate", 0, SQLITE_UTF8, nullptr, getdate, nullptr, nullptr);
  sqlite3_create_function(db, "tsql_getdate", 1, SQLITE_UTF8, nullptr, getdate, nullptr, nullptr);
  sqlite3_create_function(db, "tsql_rowversion", 1, SQLITE_UTF8, nullptr, rowversion, nullptr, nullptr);
  sqlite3_create_function(db, "tsql_dbts", 1, SQLITE_UTF8, nullptr, dbts, nullptr, nullptr);
  for (const FunctionFamily& family : functionFamilies()) {
    for (const RuntimeFunction& f : family.runtime)
      sqlite3_create_function(db, f.name, f.argCount, deterministic, nullptr, f.run, nullptr, nullptr);
  }
}

}  // namespace engine
