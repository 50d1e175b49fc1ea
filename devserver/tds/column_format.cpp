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
// sysname is nvarchar(128).
constexpr int kSysNameChars = 128;

uint8_t decimalSize(int precision) {
  return precision <= 9 ? 5 : precision <= 19 ? 9 : precision <= 28 ? 13 : 17;
}

}  // namespace

ColumnFormat formatOf(const wire::ColumnInfo& column, TdsVersion version) {
  using wire::TypeId;
  ColumnFormat f;
  TypeInfo& t = f.wire;
  const int length = column.type.length;
  auto sized = [&](WireType w, uint32_t size) {
    t.type = w;
    t.maxLength = size;
  };
  auto collated = [&] {
    if (hasCollation(version)) {
      t.hasCollation = true;
      t.collation = kChinesePrcCiAs;
    }
  };
  // A (max) or over-long variable type: PLP, or its legacy LOB form before 7.2.
  auto large = [&](WireType plpType, WireType lobType) {
    if (hasPlp(version)) {
      sized(plpType, kPlpMaxLength);
    } else {
      // ntext holds 2^30 - 1 characters, text and image 2^31 - 1 bytes.
      sized(lobType, lobType == WireType::NText ? 0x7FFFFFFE : 0x7FFFFFFF);
      f.legacyLob = true;
    }
  };
  switch (column.type.id) {
    case TypeId::Bit: sized(WireType::BitN, 1); break;
    case TypeId::TinyInt: sized(WireType::IntN, 1); break;
    case TypeId::SmallInt: sized(WireType::IntN, 2); break;
    case TypeId::Int: sized(WireType::IntN, 4); break;
    case TypeId::BigInt: sized(WireType::IntN, 8); break;
    case TypeId::Real: sized(WireType::FltN, 4); break;
    case TypeId::Float: sized(WireType::FltN, 8); break;
    case TypeId::Money: sized(WireType::MoneyN, 8); break;
    case TypeId::SmallMoney: sized(WireType::MoneyN, 4); break;
    case TypeId::Decimal:
    case TypeId::Numeric: {
      int p = column.type.precision > 0 ? std::min(column.type.precision, 38) : 18;
      int s = std::clamp(column.type.scale, 0, p);
      sized(column.type.id == TypeId::Decimal ? WireType::DecimalN : WireType::NumericN, decimalSize(p));
      t.precision = static_cast<uint8_t>(p);
      t.scale = static_cast<uint8_t>(s);
      break;
    }
    case TypeId::Char:
      if (length > 0 && length <= kMaxCharBytes) {
        sized(WireType::BigChar, static_cast<uint32_t>(length));
        f.padded = true;
      } else {
        sized(WireType::BigVarChr, kMaxCharBytes);
      }
      collated();
      break;
    case TypeId::VarChar:
      if (length > 0 && length <= kMaxCharBytes) sized(WireType::BigVarChr, static_cast<uint32_t>(length));
      else if (length == 0) sized(WireType::BigVarChr, kMaxCharBytes);
      else large(WireType::BigVarChr, WireType::Text);
      collated();
      break;
    case TypeId::Text:
      sized(WireType::Text, 0x7FFFFFFF);
      f.legacyLob = true;
      collated();
      break;
    case TypeId::NChar:
      if (length > 0 && length <= kMaxNCharChars) {
        sized(WireType::NChar, static_cast<uint32_t>(2 * length));
        f.padded = true;
      } else {
        sized(WireType::NVarChar, 2 * kMaxNCharChars);
      }
      collated();
      break;
    case TypeId::NVarChar:
      if (length > 0 && length <= kMaxNCharChars) sized(WireType::NVarChar, static_cast<uint32_t>(2 * length));
      else if (length == 0) sized(WireType::NVarChar, 2 * kMaxNCharChars);
      else large(WireType::NVarChar, WireType::NText);
      collated();
      break;
    case TypeId::SysName:
      sized(WireType::NVarChar, 2 * kSysNameChars);
      collated();
      break;
    case TypeId::NText:
      sized(WireType::NText, 0x7FFFFFFE);
      f.legacyLob = true;
      collated();
      break;
    case TypeId::Binary:
      if (length > 0 && length <= kMaxCharBytes) {
        sized(WireType::BigBinary, static_cast<uint32_t>(length));
        f.padded = true;
      } else {
        sized(WireType::BigVarBin, kMaxCharBytes);
      }
      break;
    case TypeId::VarBinary:
      if (length > 0 && length <= kMaxCharBytes) sized(WireType::BigVarBin, static_cast<uint32_t>(length));
      else if (length == 0) sized(WireType::BigVarBin, kMaxCharBytes);
      else large(WireType::BigVarBin, WireType::Image);
      break;
    case TypeId::Image:
      sized(WireType::Image, 0x7FFFFFFF);
      f.legacyLob = true;
      break;
    case TypeId::DateTime: sized(WireType::DateTimN, 8); break;
    case TypeId::SmallDateTime: sized(WireType::DateTimN, 4); break;
    case TypeId::Date:
      if (typeExists(WireType::DateN, version)) sized(WireType::DateN, 3);
      else sized(WireType::DateTimN, 8);
      break;
    case TypeId::Time:
    case TypeId::DateTime2:
      if (typeExists(WireType::DateTime2N, version)) {
        // 1/300-second values carry no more than the default scale can show.
        uint8_t scale = static_cast<uint8_t>(column.type.scale > 0 && column.type.scale <= 7 ? column.type.scale : 7);
        bool isTime = column.type.id == TypeId::Time;
        sized(isTime ? WireType::TimeN : WireType::DateTime2N,
              static_cast<uint32_t>(timeBytes(scale) + (isTime ? 0 : 3)));
        t.scale = scale;
      } else {
        sized(WireType::DateTimN, 8);
      }
      break;
    case TypeId::UniqueIdentifier: sized(WireType::Guid, 16); break;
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
