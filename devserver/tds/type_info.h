// Decoding a TYPE_INFO and one value of it, as RPC parameters carry them (MS-TDS 2.2.5.6,
// 2.2.6.6), into the engine's parameter types and values.
//
// Values are bounds-checked against their TYPE_INFO: a length beyond the declared maximum, an
// N-type size its type does not have, or a PLP whose chunks disagree with its total is an
// error. Types the stand-in has no use for (sql_variant, xml, UDT, TVP) are rejected.
#pragma once

#include "common/value.h"
#include "tds/byte_reader.h"
#include "tds/data_type.h"
#include "tds/decode_result.h"
#include "tds/protocol.h"
#include "tds/text_codec.h"

#include <map>
#include <memory>
#include <string>

namespace tds {

// Code page converters by iconv name, created on first use. One per connection.
class CodePages {
 public:
  // nullptr when iconv does not know `name`.
  CodePage* get(const char* name);

 private:
  std::map<std::string, std::unique_ptr<CodePage>> pages_;
};

Decoded<TypeInfo> decodeTypeInfo(ByteSpan bytes, TdsVersion version);
Decoded<wire::Value> decodeValue(const TypeInfo& type, ByteSpan bytes, CodePages& codePages);
// The SQL type a parameter of this TYPE_INFO is declared with.
wire::DataType sqlTypeOf(const TypeInfo& type);

}  // namespace tds
