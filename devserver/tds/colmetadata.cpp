// Writes COLMETADATA for a result set; see colmetadata.h. Each column's TYPE_INFO is
// chosen by column_format.cpp; its shape comes from the type facts.

#include "tds/colmetadata.h"

#include "tds/token_text.h"
#include "tds/type_facts.h"

namespace tds {

void encodeTypeInfo(const ColumnFormat& f, TdsVersion version, Bytes& out) {
  const TypeInfo& t = f.wire;
  const TypeFacts& facts = typeFacts(t.type);
  putU8(out, static_cast<uint8_t>(t.type));
  switch (facts.body) {
    case TypeInfoBody::None:
      return;
    case TypeInfoBody::MaxLength:
      putLe(out, t.maxLength, facts.lengthWidth);
      break;
    case TypeInfoBody::LengthPrecisionScale:
      putU8(out, static_cast<uint8_t>(t.maxLength));
      putU8(out, t.precision);
      putU8(out, t.scale);
      return;
    case TypeInfoBody::Scale:
      putU8(out, t.scale);
      return;
    case TypeInfoBody::XmlInfo:
      putU8(out, 0);  // SCHEMA_PRESENT: typed xml goes out as untyped
      return;
  }
  if (t.hasCollation) putBytes(out, t.collation);
  // text, ntext and image name their table: NumParts 0 from 7.2 on, an empty US_VARCHAR before.
  if (facts.lengthWidth == 4 && t.type != WireType::Variant) {
    if (isAtLeast(version, TdsVersion::V7_2)) putU8(out, 0);
    else putU16(out, 0);
  }
}

void encodeColMetadata(const std::vector<wire::ColumnInfo>& columns,
                       const std::vector<ColumnFormat>& formats, TdsVersion version, Bytes& out) {
  putU8(out, static_cast<uint8_t>(TokenType::ColMetadata));
  putU16(out, static_cast<uint16_t>(columns.size()));
  for (std::size_t i = 0; i < columns.size(); ++i) {
    putLe(out, 0, userTypeWidth(version));
    const wire::ColumnInfo& c = columns[i];
    putU16(out, static_cast<uint16_t>((c.nullable ? kColumnNullable : 0) | (c.updatable ? kColumnUpdatable : 0) |
                                      (c.identity ? kColumnIdentity : 0)));
    encodeTypeInfo(formats[i], version, out);
    putBVarchar(out, columns[i].name);
  }
}

}  // namespace tds
