// sql_variant's stored form, its order and its properties; see variant.h.

#include "engine/values/variant.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/collation.h"
#include "engine/values/code_page.h"
#include "engine/values/collation.h"
#include "engine/values/datetime.h"
#include "engine/values/decimal.h"
#include "engine/values/sql_error.h"
#include "engine/values/text.h"
#include "engine/values/types.h"
#include "sql/type_name.h"

namespace engine::variant {
namespace {

using tsql::DataType;
using tsql::TypeId;
using types::Family;

bool hasLength(TypeId id) {
  return types::isString(id) || id == TypeId::Binary || id == TypeId::VarBinary;
}
bool hasScale(TypeId id) {
  return id == TypeId::Time || id == TypeId::DateTime2 || id == TypeId::DateTimeOffset;
}

// The type's name for messages: "varchar(max)" for a (max) type.
std::string written(const DataType& t) {
  return types::name(t.id) + (t.length == -1 ? "(max)" : "");
}

// The value's length in its type's unit: characters (UTF-16 units) or bytes of its code page.
int lengthOf(const Cell& value, const DataType& t) {
  if (!types::isString(t.id)) return static_cast<int>(value.s.size());
  return static_cast<int>(types::isUnicode(t.id) ? text::utf16Length(value.s)
                                                 : codepage::length(codepage::of(t), value.s));
}

std::optional<TypeId> typeNamed(std::string_view name) {
  for (int id = 0; id <= static_cast<int>(TypeId::SqlVariant); ++id) {
    if (tsql::typeName(static_cast<TypeId>(id)) == name) return static_cast<TypeId>(id);
  }
  return std::nullopt;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The family order of comparisons across base types: date and time highest, then approximate
// numerics, exact numerics, the character types, binaries, uniqueidentifier lowest.
int familyRank(TypeId id) {
  switch (types::family(id)) {
    case Family::DateTime: return 6;
    case Family::Real: return 5;
    case Family::Integer:
    case Family::Decimal: return 4;
    case Family::String: return 3;
    case Family::Binary: return 2;
    default: return 1;
  }
}

template <typename T>
int order(T a, T b) {
  return a < b ? -1 : a > b ? 1 : 0;
}

// A date or time as one instant in 100-ns ticks: a time on 1900-01-01, a datetimeoffset at UTC.
__int128 instantOf(const Cell& c) {
  auto p = datetime::parse(c.s);
  if (!p) return 0;
  return static_cast<__int128>(datetime::daysSince1900(*p)) * datetime::kTicksPerDay + datetime::ticks(*p) -
         static_cast<__int128>(p->offset) * 60 * datetime::kTicksPerSecond;
}

decimal::Decimal exactOf(const Cell& c) {
  decimal::Decimal d;
  if (c.kind == Cell::Kind::Int) return {c.i, 0};
  if (c.kind == Cell::Kind::Real) return decimal::fromDouble(c.d, decimal::kMaxPrecision, 10).value_or(d);
  decimal::parseExact(c.s, d);
  return d;
}

double realOf(const Cell& c) {
  return c.kind == Cell::Kind::Real ? c.d : c.kind == Cell::Kind::Int ? static_cast<double>(c.i) : std::strtod(c.s.c_str(), nullptr);
}

int compareDecoded(const Decoded& a, const Decoded& b) {
  const int ra = familyRank(a.base.id), rb = familyRank(b.base.id);
  if (ra != rb) return order(ra, rb);
  switch (types::family(a.base.id)) {
    case Family::DateTime: return order(instantOf(a.value), instantOf(b.value));
    case Family::Real: return order(realOf(a.value), realOf(b.value));
    case Family::Integer:
    case Family::Decimal: return decimal::compare(exactOf(a.value), exactOf(b.value));
    case Family::String:
      // Strings of different collations order by their collations first.
      if (a.base.collation != b.base.collation) return order(a.base.collation, b.base.collation);
      return compareCi(a.value.s, b.value.s);
    case Family::Binary: return a.value.s.compare(b.value.s) < 0 ? -1 : a.value.s == b.value.s ? 0 : 1;
    default: return compareCi(a.value.s, b.value.s);
  }
}

int collate(void*, int lenA, const void* a, int lenB, const void* b) {
  std::string_view x(static_cast<const char*>(a), lenA), y(static_cast<const char*>(b), lenB);
  auto da = decode(x), db = decode(y);
  if (da && db) return compareDecoded(*da, *db);
  // Text that is no variant (never written by the engine) sorts after variants, bytewise.
  if (da || db) return da ? -1 : 1;
  return x.compare(y);
}

// The bytes the value takes in its base type, as sql_variant holds it.
int dataBytes(const Decoded& d) {
  if (types::isString(d.base.id)) {
    if (types::isUnicode(d.base.id)) return 2 * static_cast<int>(text::utf16Length(d.value.s));
    return static_cast<int>(codepage::length(codepage::of(d.base), d.value.s));
  }
  if (types::family(d.base.id) == Family::Binary) return static_cast<int>(d.value.s.size());
  return types::storedLength(d.base);
}

// The bytes of the base type's properties beside the value: precision and scale, a scale, a
// maximum length, a collation and a maximum length.
int propertyBytes(const DataType& t) {
  if (types::isString(t.id)) return 7;
  if (t.id == TypeId::Binary || t.id == TypeId::VarBinary || t.id == TypeId::Decimal || t.id == TypeId::Numeric)
    return 2;
  return hasScale(t.id) ? 1 : 0;
}

Cell ofInt(int n) { return Cell::string(encode(types::make(TypeId::Int), Cell::integer(n))); }

}  // namespace

Cell from(const Cell& value, const DataType& type) {
  if (type.id == TypeId::SqlVariant || value.kind == Cell::Kind::Null) return value;
  if (types::isLob(type.id) || type.length == -1 || type.id == TypeId::Timestamp)
    fail(206, {written(type), "sql_variant"});
  DataType base = types::exprType(type);
  base.precisionGiven = false;
  if ((base.id == TypeId::Decimal || base.id == TypeId::Numeric) && base.precision == 0) base.precision = 18;
  if (base.id == TypeId::Money || base.id == TypeId::SmallMoney) base = types::castTarget(types::make(base.id));
  if (hasLength(base.id) && base.length == 0) base.length = std::max(1, lengthOf(value, base));
  if (!hasLength(base.id)) base.collation = 0;
  return Cell::string(encode(base, convert(value, type, base, ConvertMode::Cast)));
}

std::string encode(const DataType& base, const Cell& value) {
  std::string out = types::name(base.id);
  if (base.id == TypeId::Decimal || base.id == TypeId::Numeric) {
    out += "(" + std::to_string(base.precision) + "," + std::to_string(base.scale) + ")";
  } else if (hasLength(base.id)) {
    out += "(" + std::to_string(base.length);
    if (base.collation != 0) out += "," + std::to_string(base.collation);
    out += ")";
  } else if (hasScale(base.id)) {
    out += "(" + std::to_string(base.scale) + ")";
  }
  out += ':';
  switch (value.kind) {
    case Cell::Kind::Int: out += std::to_string(value.i); break;
    case Cell::Kind::Real: {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.17g", value.d);
      out += buf;
      break;
    }
    case Cell::Kind::Blob:
      for (unsigned char c : value.s) {
        out += "0123456789ABCDEF"[c >> 4];
        out += "0123456789ABCDEF"[c & 15];
      }
      break;
    default: out += value.s; break;
  }
  return out;
}

std::optional<Decoded> decode(std::string_view stored) {
  const size_t colon = stored.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view spelled = stored.substr(0, colon), payload = stored.substr(colon + 1);
  const size_t open = spelled.find('(');
  auto id = typeNamed(spelled.substr(0, open));
  if (!id || *id == TypeId::SqlVariant) return std::nullopt;
  Decoded d;
  d.base = types::make(*id);
  if (open != std::string_view::npos) {
    std::string args(spelled.substr(open + 1));
    long long first = 0, second = 0;
    int n = std::sscanf(args.c_str(), "%lld,%lld", &first, &second);
    if (n < 1) return std::nullopt;
    if (d.base.id == TypeId::Decimal || d.base.id == TypeId::Numeric) {
      d.base.precision = static_cast<int>(first);
      d.base.scale = static_cast<int>(second);
    } else if (hasLength(d.base.id)) {
      d.base.length = static_cast<int>(first);
      if (n == 2) d.base.collation = static_cast<uint64_t>(second);
    } else {
      d.base.scale = static_cast<int>(first);
    }
  } else if (d.base.id == TypeId::Money || d.base.id == TypeId::SmallMoney) {
    d.base = types::castTarget(d.base);
  }
  switch (types::family(d.base.id)) {
    case Family::Integer: d.value = Cell::integer(std::strtoll(std::string(payload).c_str(), nullptr, 10)); break;
    case Family::Real: d.value = Cell::real(std::strtod(std::string(payload).c_str(), nullptr)); break;
    case Family::Binary: {
      std::string bytes;
      for (size_t i = 0; i + 1 < payload.size(); i += 2) {
        int hi = hexDigit(payload[i]), lo = hexDigit(payload[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes.push_back(static_cast<char>(hi << 4 | lo));
      }
      d.value = Cell::blob(std::move(bytes));
      break;
    }
    default: d.value = Cell::string(std::string(payload)); break;
  }
  return d;
}

int compare(std::string_view a, std::string_view b) {
  return collate(nullptr, static_cast<int>(a.size()), a.data(), static_cast<int>(b.size()), b.data());
}

Cell property(const Cell& value, std::string_view name) {
  if (value.kind == Cell::Kind::Null) return Cell::null();
  auto d = decode(value.s);
  if (!d) return Cell::null();
  std::string wanted(name);
  while (!wanted.empty() && wanted.back() == ' ') wanted.pop_back();
  const DataType& t = d->base;
  if (compareCi(wanted, "BaseType") == 0)
    return Cell::string(encode(types::make(TypeId::NVarChar, 128), Cell::string(types::name(t.id))));
  if (compareCi(wanted, "Precision") == 0) return ofInt(types::xprec(t));
  if (compareCi(wanted, "Scale") == 0) return ofInt(types::xscale(t));
  if (compareCi(wanted, "TotalBytes") == 0) return ofInt(2 + propertyBytes(t) + dataBytes(*d));
  if (compareCi(wanted, "MaxLength") == 0) return ofInt(types::storedLength(t));
  if (compareCi(wanted, "Collation") == 0) {
    if (!types::isString(t.id)) return Cell::null();
    return Cell::string(encode(types::make(TypeId::NVarChar, 128),
                               Cell::string(wire::collationName(wire::unpackCollation(t.collation)))));
  }
  return Cell::null();
}

void registerCollation(sqlite3* db) {
  sqlite3_create_collation(db, kCollation, SQLITE_UTF8, nullptr, collate);
}

}  // namespace engine::variant
