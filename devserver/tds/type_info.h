// Decoding a TYPE_INFO as RPC parameters carry it (MS-TDS 2.2.5.6, 2.2.6.6), and the SQL type
// a parameter of it is declared with. Its shape comes from the table of type facts; one value
// of it is decode_value.h's.
//
// A length its type does not have, a decimal precision out of range, a PLP length on a type
// that has none, or a PLP type before 7.2 is an error. Types the stand-in has no use for
// (sql_variant, UDT, TVP) are rejected.
#pragma once

#include "common/value.h"
#include "tds/byte_reader.h"
#include "tds/data_type.h"
#include "tds/decode_result.h"
#include "tds/protocol.h"

namespace tds {

Decoded<TypeInfo> decodeTypeInfo(ByteSpan bytes, TdsVersion version);
// The SQL type a parameter of this TYPE_INFO is declared with.
wire::DataType sqlTypeOf(const TypeInfo& type);

}  // namespace tds
