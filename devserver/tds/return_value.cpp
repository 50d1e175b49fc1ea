// Writes RETURNVALUE for an OUTPUT parameter; see return_value.h.

#include "tds/return_value.h"

#include "tds/colmetadata.h"
#include "tds/encode_value.h"
#include "tds/token_text.h"

namespace tds {

void encodeReturnValue(const ReturnValueToken& token, const wire::Value& value, TdsVersion version,
                       CodePage& codePage, Bytes& out) {
  ColumnFormat format = formatOf(token.type, version);
  Bytes valueBytes;
  encodeValue(format, value, codePage, valueBytes);
  putU8(out, static_cast<uint8_t>(TokenType::ReturnValue));
  putU16(out, token.ordinal);
  putBVarchar(out, token.name);
  putU8(out, kReturnValueOutput);
  putLe(out, 0, userTypeWidth(version));
  putU16(out, token.type.nullable ? kColumnNullable : 0);
  encodeTypeInfo(format, version, out);
  out.insert(out.end(), valueBytes.begin(), valueBytes.end());
}

}  // namespace tds
