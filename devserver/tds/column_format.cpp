// Chooses each result column's TYPE_INFO from its engine type and the TDS version; see
// column_format.h. Writing the values is row.cpp's.

#include "tds/column_format.h"

#include <algorithm>

#include "tds/type_facts.h"

namespace tds {

namespace {

// Largest lengths of the USHORT-length types, in bytes (2.2.5.4.3).
constexpr int kMaxCharBytes = 8000;
constexpr int kMaxNCharChars = 4000;
// sql_variant's maximum: 8000 bytes of value and its base type's description.
constexpr uint32_t kMaxVariantBytes = 8016;
// sysname is nvarchar(128).
constexpr int kSysNameChars = 128;

uint8_t decimalSize(int precision) {
  return precision <= 9 ? 5 : precision <= 19 ? 9 : precision <= 28 ? 13 : 17;
}

using wire::TypeId;

void sized(ColumnFormat& f, WireType w, uint32_t size) {
  f.wire.type = w;
  f.wire.maxLength = size;
}

// Character types carry their collation from 7.1 on, the server's unless the column has another.
void collated(ColumnFormat& f, const wire::DataType& type, TdsVersion version) {
  if (hasCollation(version)) {
    f.wire.hasCollation = true;
    f.wire.collation = wire::unpackCollation(type.collation);
  }
}

// ntext holds 2^30 - 1 characters, text and image 2^31 - 1 bytes; a computed value describes
// with the bytes @@TEXTSIZE gives it (`bytes` > 0).
void legacyLob(ColumnFormat& f, WireType type, int bytes = 0) {
  sized(f, type, bytes > 0 ? static_cast<uint32_t>(bytes) : type == WireType::NText ? 0x7FFFFFFE : 0x7FFFFFFF);
  f.legacyLob = true;
}

// A (max) or over-long variable type: PLP, or its legacy LOB form before 7.2.
void large(ColumnFormat& f, TdsVersion version, WireType plpType, WireType lobType) {
  if (hasPlp(version)) {
    sized(f, plpType, kPlpMaxLength);
  } else {
    legacyLob(f, lobType);
  }
}

// char/varchar/binary/varbinary and the N types: `length` in units of `unitBytes`, padded for
// the fixed ones, (max) as `lobType` before 7.2.
void variable(ColumnFormat& f, TdsVersion version, int length, int maxUnits, int unitBytes, WireType fixed,
              WireType var, WireType lobType) {
  const bool isFixed = fixed != var;
  if (length > 0 && length <= maxUnits) {
    sized(f, isFixed ? fixed : var, static_cast<uint32_t>(unitBytes * length));
    f.padded = isFixed;
  } else if (isFixed || length == 0) {
    sized(f, var, static_cast<uint32_t>(unitBytes * maxUnits));
  } else {
    large(f, version, var, lobType);
  }
}

// Strings and binaries; false for any other type.
bool formatText(ColumnFormat& f, const wire::DataType& type, TdsVersion version) {
  const int length = type.length;
  switch (type.id) {
    case TypeId::Char: variable(f, version, length, kMaxCharBytes, 1, WireType::BigChar, WireType::BigVarChr, WireType::Text); break;
    case TypeId::VarChar: variable(f, version, length, kMaxCharBytes, 1, WireType::BigVarChr, WireType::BigVarChr, WireType::Text); break;
    case TypeId::Text: legacyLob(f, WireType::Text, length); break;
    case TypeId::NChar: variable(f, version, length, kMaxNCharChars, 2, WireType::NChar, WireType::NVarChar, WireType::NText); break;
    case TypeId::NVarChar: variable(f, version, length, kMaxNCharChars, 2, WireType::NVarChar, WireType::NVarChar, WireType::NText); break;
    case TypeId::SysName: sized(f, WireType::NVarChar, 2 * kSysNameChars); break;
    case TypeId::NText: legacyLob(f, WireType::NText, length); break;
    case TypeId::Binary: variable(f, version, length, kMaxCharBytes, 1, WireType::BigBinary, WireType::BigVarBin, WireType::Image); return true;
    case TypeId::Timestamp: variable(f, version, 8, kMaxCharBytes, 1, WireType::BigBinary, WireType::BigVarBin, WireType::Image); return true;
    case TypeId::VarBinary: variable(f, version, length, kMaxCharBytes, 1, WireType::BigVarBin, WireType::BigVarBin, WireType::Image); return true;
    case TypeId::Image: legacyLob(f, WireType::Image, length); return true;
    // xml, and ntext before 7.2, as SQL Server sends it to older clients.
    case TypeId::Xml:
      if (hasPlp(version)) sized(f, WireType::Xml, kPlpMaxLength);
      else legacyLob(f, WireType::NText);
      break;
    default: return false;
  }
  collated(f, type, version);
  return true;
}

// date, time, datetime2 and datetimeoffset from 7.3 on; before, nvarchar of their text
// ('yyyy-mm-dd', 'hh:mi:ss.fffffff', 'yyyy-mm-dd hh:mi:ss.fffffff', then ' +hh:mm').
void formatTemporal(ColumnFormat& f, const wire::DataType& type, TdsVersion version) {
  const uint8_t scale = static_cast<uint8_t>(std::clamp(type.scale, 0, 7));
  const bool isTime = type.id == TypeId::Time, isOffset = type.id == TypeId::DateTimeOffset;
  if (!typeExists(WireType::DateTime2N, version)) {
    const int digits = type.id == TypeId::Date ? 10 : (isTime ? 8 : 19) + (scale ? scale + 1 : 0) + (isOffset ? 7 : 0);
    sized(f, WireType::NVarChar, static_cast<uint32_t>(2 * digits));
    collated(f, wire::DataType{}, version);  // the server's collation
    f.textOf = type.id;
    f.textScale = scale;
    return;
  }
  if (type.id == TypeId::Date) return sized(f, WireType::DateN, 3);
  const WireType w = isTime ? WireType::TimeN : isOffset ? WireType::DateTimeOffsetN : WireType::DateTime2N;
  sized(f, w, static_cast<uint32_t>(timeBytes(scale) + (isTime ? 0 : 3) + (isOffset ? 2 : 0)));
  f.wire.scale = scale;
}

// A NOT NULL column of a type with a fixed-length form goes out in it, as SQL Server sends it:
// INT4 for `select 12`, INTN for a nullable int. The size is the N type's.
bool formatFixed(ColumnFormat& f, TypeId id) {
  switch (id) {
    case TypeId::Bit: sized(f, WireType::Bit, 1); return true;
    case TypeId::TinyInt: sized(f, WireType::Int1, 1); return true;
    case TypeId::SmallInt: sized(f, WireType::Int2, 2); return true;
    case TypeId::Int: sized(f, WireType::Int4, 4); return true;
    case TypeId::BigInt: sized(f, WireType::Int8, 8); return true;
    case TypeId::Real: sized(f, WireType::Flt4, 4); return true;
    case TypeId::Float: sized(f, WireType::Flt8, 8); return true;
    case TypeId::Money: sized(f, WireType::Money, 8); return true;
    case TypeId::SmallMoney: sized(f, WireType::Money4, 4); return true;
    case TypeId::DateTime: sized(f, WireType::DateTime, 8); return true;
    case TypeId::SmallDateTime: sized(f, WireType::DateTim4, 4); return true;
    default: return false;
  }
}

}  // namespace

ColumnFormat formatOf(const wire::ColumnInfo& column, TdsVersion version) {
  ColumnFormat f;
  const wire::DataType& type = column.type;
  if (formatText(f, type, version)) return f;
  if (!column.nullable && formatFixed(f, type.id)) return f;
  switch (type.id) {
    case TypeId::Bit: sized(f, WireType::BitN, 1); break;
    case TypeId::TinyInt: sized(f, WireType::IntN, 1); break;
    case TypeId::SmallInt: sized(f, WireType::IntN, 2); break;
    case TypeId::Int: sized(f, WireType::IntN, 4); break;
    case TypeId::BigInt: sized(f, WireType::IntN, 8); break;
    case TypeId::Real: sized(f, WireType::FltN, 4); break;
    case TypeId::Float: sized(f, WireType::FltN, 8); break;
    case TypeId::Money: sized(f, WireType::MoneyN, 8); break;
    case TypeId::SmallMoney: sized(f, WireType::MoneyN, 4); break;
    case TypeId::Decimal:
    case TypeId::Numeric: {
      int p = type.precision > 0 ? std::min(type.precision, 38) : 18;
      int s = std::clamp(type.scale, 0, p);
      sized(f, type.id == TypeId::Decimal ? WireType::DecimalN : WireType::NumericN, decimalSize(p));
      f.wire.precision = static_cast<uint8_t>(p);
      f.wire.scale = static_cast<uint8_t>(s);
      break;
    }
    case TypeId::DateTime: sized(f, WireType::DateTimN, 8); break;
    case TypeId::SmallDateTime: sized(f, WireType::DateTimN, 4); break;
    case TypeId::Date:
    case TypeId::Time:
    case TypeId::DateTime2:
    case TypeId::DateTimeOffset: formatTemporal(f, type, version); break;
    case TypeId::UniqueIdentifier: sized(f, WireType::Guid, 16); break;
    case TypeId::SqlVariant:
      if (typeExists(WireType::Variant, version)) {
        sized(f, WireType::Variant, kMaxVariantBytes);
        f.variantVersion = version;
      } else {
        sized(f, WireType::NVarChar, 2 * kMaxNCharChars);
        collated(f, wire::DataType{}, version);
        f.textOf = TypeId::SqlVariant;
      }
      break;
    default: break;
  }
  return f;
}

std::vector<ColumnFormat> formatsOf(const std::vector<wire::ColumnInfo>& columns, TdsVersion version) {
  std::vector<ColumnFormat> out;
  out.reserve(columns.size());
  for (const auto& c : columns) out.push_back(formatOf(c, version));
  return out;
}

}  // namespace tds
