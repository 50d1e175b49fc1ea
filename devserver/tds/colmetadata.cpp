// Writes COLMETADATA for a result set; see colmetadata.h. Each column's TYPE_INFO is
// chosen by column_format.cpp.

#include "tds/colmetadata.h"

#include "tds/token_text.h"

namespace tds {

void encodeTypeInfo(const ColumnFormat& f, TdsVersion version, Bytes& out) {
  const TypeInfo& t = f.wire;
  putU8(out, static_cast<uint8_t>(t.type));
  switch (t.type) {
    case WireType::IntN:
    case WireType::BitN:
    case WireType::FltN:
    case WireType::MoneyN:
    case WireType::DateTimN:
    case WireType::Guid:
      putU8(out, static_cast<uint8_t>(t.maxLength));
      break;
    case WireType::DecimalN:
    case WireType::NumericN:
      putU8(out, static_cast<uint8_t>(t.maxLength));
      putU8(out, t.precision);
      putU8(out, t.scale);
      break;
    case WireType::TimeN:
    case WireType::DateTime2N:
    case WireType::DateTimeOffsetN:
      putU8(out, t.scale);
      break;
    case WireType::BigVarChr:
    case WireType::BigChar:
    case WireType::NVarChar:
    case WireType::NChar:
    case WireType::BigVarBin:
    case WireType::BigBinary:
      putU16(out, static_cast<uint16_t>(t.maxLength));
      if (t.hasCollation) putBytes(out, t.collation);
      break;
    case WireType::Text:
    case WireType::NText:
    case WireType::Image:
      putU32(out, t.maxLength);
      if (t.hasCollation) putBytes(out, t.collation);
      // TableName: NumParts 0 from 7.2 on, an empty US_VARCHAR before.
      if (isAtLeast(version, TdsVersion::V7_2)) putU8(out, 0);
      else putU16(out, 0);
      break;
    default:
      break;
  }
}

void encodeColMetadata(const std::vector<wire::ColumnInfo>& columns,
                       const std::vector<ColumnFormat>& formats, TdsVersion version, Bytes& out) {
  putU8(out, static_cast<uint8_t>(TokenType::ColMetadata));
  putU16(out, static_cast<uint16_t>(columns.size()));
  for (std::size_t i = 0; i < columns.size(); ++i) {
    putLe(out, 0, userTypeWidth(version));
    putU16(out, columns[i].nullable ? kColumnNullable : 0);
    encodeTypeInfo(formats[i], version, out);
    putBVarchar(out, columns[i].name);
  }
}

}  // namespace tds
