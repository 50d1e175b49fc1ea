// Type facts; see types.h.

#include "engine/values/types.h"

#include <limits>

#include "sql/type_name.h"

#include <algorithm>

namespace engine::types {
namespace {

// The bytes the fraction of a second takes beyond a scale-0 value, and the characters of its
// text (the point and the digits).
int fractionBytes(int scale) { return scale <= 2 ? 0 : scale <= 4 ? 1 : 2; }
int fractionDigits(int scale) { return scale > 0 ? scale + 1 : 0; }

}  // namespace

Family family(TypeId id) {
  switch (id) {
    case TypeId::Bit:
    case TypeId::TinyInt:
    case TypeId::SmallInt:
    case TypeId::Int:
    case TypeId::BigInt: return Family::Integer;
    case TypeId::Real:
    case TypeId::Float: return Family::Real;
    case TypeId::Decimal:
    case TypeId::Numeric:
    case TypeId::Money:
    case TypeId::SmallMoney: return Family::Decimal;
    case TypeId::Binary:
    case TypeId::VarBinary:
    case TypeId::Image:
    case TypeId::Timestamp: return Family::Binary;
    case TypeId::DateTime:
    case TypeId::SmallDateTime:
    case TypeId::Date:
    case TypeId::Time:
    case TypeId::DateTime2:
    case TypeId::DateTimeOffset: return Family::DateTime;
    case TypeId::UniqueIdentifier: return Family::Guid;
    case TypeId::SqlVariant: return Family::Variant;
    default: return Family::String;
  }
}

bool isString(TypeId id) { return family(id) == Family::String; }
bool isUnicode(TypeId id) {
  return id == TypeId::NChar || id == TypeId::NVarChar || id == TypeId::NText ||
         id == TypeId::SysName || id == TypeId::Xml;
}
bool isFixed(TypeId id) {
  return id == TypeId::Char || id == TypeId::NChar || id == TypeId::Binary ||
         id == TypeId::Timestamp;
}
bool isLob(TypeId id) { return id == TypeId::Text || id == TypeId::NText || id == TypeId::Image; }

DataType make(TypeId id, int length, int precision, int scale) {
  DataType t;
  t.id = id;
  t.length = length;
  t.precision = precision;
  t.scale = scale;
  t.precisionGiven = precision != 0;
  return t;
}

namespace {

DataType withDefaults(DataType t, int defaultLength) {
  switch (t.id) {
    case TypeId::Char:
    case TypeId::VarChar:
    case TypeId::NChar:
    case TypeId::NVarChar:
    case TypeId::Binary:
    case TypeId::VarBinary:
      if (t.length == 0) t.length = defaultLength;
      break;
    case TypeId::Decimal:
    case TypeId::Numeric:
      if (!t.precisionGiven || t.precision == 0) {
        t.precision = 18;
        t.scale = 0;
      }
      break;
    case TypeId::Money:
      t.precision = 19;
      t.scale = 4;
      break;
    case TypeId::SmallMoney:
      t.precision = 10;
      t.scale = 4;
      break;
    case TypeId::SysName: t.length = 128; break;
    case TypeId::Timestamp: t.length = 8; break;
    case TypeId::Text:
    case TypeId::NText:
    case TypeId::Image:
    case TypeId::Xml: t.length = -1; break;
    default: break;
  }
  return t;
}

}  // namespace

DataType declared(DataType t) { return withDefaults(t, 1); }
DataType castTarget(DataType t) { return withDefaults(t, 30); }

DataType exprType(DataType t) {
  if (t.id == TypeId::SysName) return make(TypeId::NVarChar, 128);
  if (t.id == TypeId::Timestamp) return make(TypeId::Binary, 8);
  return t;
}

int maxLength(TypeId id) { return isUnicode(id) ? 4000 : 8000; }

int precedence(TypeId id) {
  switch (id) {
    case TypeId::SqlVariant: return 32;
    case TypeId::Xml: return 31;
    case TypeId::DateTimeOffset: return 30;
    case TypeId::DateTime2: return 29;
    case TypeId::DateTime: return 28;
    case TypeId::SmallDateTime: return 27;
    case TypeId::Date: return 26;
    case TypeId::Time: return 25;
    case TypeId::Float: return 24;
    case TypeId::Real: return 23;
    case TypeId::Decimal:
    case TypeId::Numeric: return 22;
    case TypeId::Money: return 21;
    case TypeId::SmallMoney: return 20;
    case TypeId::BigInt: return 19;
    case TypeId::Int: return 18;
    case TypeId::SmallInt: return 17;
    case TypeId::TinyInt: return 16;
    case TypeId::Bit: return 15;
    case TypeId::NText: return 14;
    case TypeId::Text: return 13;
    case TypeId::Image: return 12;
    case TypeId::UniqueIdentifier: return 10;
    case TypeId::NVarChar:
    case TypeId::SysName: return 9;
    case TypeId::NChar: return 8;
    case TypeId::VarChar: return 7;
    case TypeId::Char: return 6;
    case TypeId::VarBinary: return 5;
    case TypeId::Binary:
    case TypeId::Timestamp: return 4;
  }
  return 0;
}

DataType dominant(const DataType& a, const DataType& b) {
  DataType r = precedence(a.id) >= precedence(b.id) ? a : b;
  if (isString(a.id) && isString(b.id)) {
    int la = a.length, lb = b.length;
    r.length = (la == -1 || lb == -1) ? -1 : std::max(la, lb);
    if (r.id == TypeId::SysName) r = make(TypeId::NVarChar, r.length);
  } else if ((r.id == TypeId::Decimal || r.id == TypeId::Numeric) &&
             (family(a.id) == Family::Decimal || family(a.id) == Family::Integer) &&
             (family(b.id) == Family::Decimal || family(b.id) == Family::Integer)) {
    // An integer beside a decimal counts as the decimal of its digits: int as decimal(10,0).
    auto digits = [](const DataType& t) {
      return family(t.id) == Family::Integer ? catalogPrecision(t) : t.precision - t.scale;
    };
    int scale = std::max(a.scale, b.scale);
    int whole = std::max(digits(a), digits(b));
    r.precision = std::min(38, whole + scale);
    r.scale = scale;
  }
  return r;
}

std::string name(TypeId id) { return std::string(tsql::typeName(id)); }

int storedLength(const DataType& t) {
  switch (t.id) {
    case TypeId::Bit:
    case TypeId::TinyInt: return 1;
    case TypeId::SmallInt: return 2;
    case TypeId::Int:
    case TypeId::Real:
    case TypeId::SmallMoney:
    case TypeId::SmallDateTime: return 4;
    case TypeId::BigInt:
    case TypeId::Float:
    case TypeId::Money:
    case TypeId::DateTime:
    case TypeId::Timestamp: return 8;
    case TypeId::DateTime2: return 6 + fractionBytes(t.scale);
    case TypeId::DateTimeOffset: return 8 + fractionBytes(t.scale);
    case TypeId::Decimal:
    case TypeId::Numeric:
      return t.precision <= 9 ? 5 : t.precision <= 19 ? 9 : t.precision <= 28 ? 13 : 17;
    case TypeId::Char:
    case TypeId::VarChar:
    case TypeId::Binary:
    case TypeId::VarBinary: return t.length;
    case TypeId::NChar:
    case TypeId::NVarChar: return t.length == -1 ? -1 : 2 * t.length;
    case TypeId::Xml: return -1;
    case TypeId::Text:
    case TypeId::NText:
    case TypeId::Image:
    case TypeId::UniqueIdentifier: return 16;
    case TypeId::Date: return 3;
    case TypeId::Time: return 3 + fractionBytes(t.scale);
    case TypeId::SysName: return 256;
    case TypeId::SqlVariant: return 8016;
  }
  return 0;
}

int xtype(TypeId id) {
  switch (id) {
    case TypeId::Image: return 34;
    case TypeId::Text: return 35;
    case TypeId::UniqueIdentifier: return 36;
    case TypeId::Date: return 40;
    case TypeId::Time: return 41;
    case TypeId::DateTime2: return 42;
    case TypeId::DateTimeOffset: return 43;
    case TypeId::Timestamp: return 189;
    case TypeId::TinyInt: return 48;
    case TypeId::SmallInt: return 52;
    case TypeId::Int: return 56;
    case TypeId::SmallDateTime: return 58;
    case TypeId::Real: return 59;
    case TypeId::Money: return 60;
    case TypeId::DateTime: return 61;
    case TypeId::Float: return 62;
    case TypeId::NText: return 99;
    case TypeId::Bit: return 104;
    case TypeId::Decimal: return 106;
    case TypeId::Numeric: return 108;
    case TypeId::SmallMoney: return 122;
    case TypeId::BigInt: return 127;
    case TypeId::VarBinary: return 165;
    case TypeId::VarChar: return 167;
    case TypeId::Binary: return 173;
    case TypeId::Char: return 175;
    case TypeId::NVarChar:
    case TypeId::SysName: return 231;
    case TypeId::NChar: return 239;
    case TypeId::SqlVariant: return 98;
    case TypeId::Xml: return 241;
  }
  return 0;
}

int xusertype(TypeId id) { return id == TypeId::SysName ? 256 : xtype(id); }

int catalogPrecision(const DataType& t) {
  switch (t.id) {
    case TypeId::Bit: return 1;
    case TypeId::TinyInt: return 3;
    case TypeId::SmallInt: return 5;
    case TypeId::Int: return 10;
    case TypeId::BigInt: return 19;
    case TypeId::Real: return 24;
    case TypeId::Float: return 53;
    case TypeId::Money: return 19;
    case TypeId::SmallMoney: return 10;
    case TypeId::Decimal:
    case TypeId::Numeric: return t.precision;
    case TypeId::DateTime: return 23;
    case TypeId::SmallDateTime: return 16;
    case TypeId::Date: return 10;
    case TypeId::Time: return 8 + fractionDigits(t.scale);
    case TypeId::DateTime2: return 19 + fractionDigits(t.scale);
    case TypeId::DateTimeOffset: return 26 + fractionDigits(t.scale);
    case TypeId::Timestamp: return 8;
    case TypeId::Char:
    case TypeId::VarChar:
    case TypeId::NChar:
    case TypeId::NVarChar:
    case TypeId::Binary:
    case TypeId::VarBinary: return t.length;
    case TypeId::SysName: return 128;
    case TypeId::Text:
    case TypeId::NText:
    case TypeId::Image: return -1;
    case TypeId::UniqueIdentifier:
    case TypeId::SqlVariant: return 0;
    case TypeId::Xml: return 0;
  }
  return 0;
}

std::optional<int> catalogScale(const DataType& t) {
  switch (family(t.id)) {
    case Family::Integer: return 0;
    case Family::Decimal: return t.scale;
    case Family::DateTime:
      if (t.id == TypeId::DateTime) return 3;
      return t.id == TypeId::Date || t.id == TypeId::SmallDateTime ? 0 : t.scale;
    default: return std::nullopt;
  }
}

int xprec(const DataType& t) {
  Family f = family(t.id);
  if (f == Family::String || f == Family::Binary || f == Family::Guid || f == Family::Variant) return 0;
  return catalogPrecision(t);
}

int xscale(const DataType& t) { return catalogScale(t).value_or(0); }

Value::Kind valueKind(TypeId id) {
  switch (family(id)) {
    case Family::Integer: return Value::Kind::Integer;
    case Family::Real: return Value::Kind::Real;
    case Family::Decimal: return Value::Kind::Decimal;
    case Family::Binary: return Value::Kind::Binary;
    case Family::DateTime: return Value::Kind::DateTime;
    default: return Value::Kind::Text;
  }
}

int scaleOf(const DataType& t) {
  if (t.id == TypeId::Money || t.id == TypeId::SmallMoney) return 4;
  return t.scale;
}

std::pair<int64_t, int64_t> integerRange(TypeId id) {
  switch (id) {
    case TypeId::TinyInt: return {0, 255};
    case TypeId::SmallInt: return {-32768, 32767};
    case TypeId::Int: return {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    default: return {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
  }
}

}  // namespace engine::types
