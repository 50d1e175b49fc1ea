// RETURNVALUE (MS-TDS 2.2.7): the value of one OUTPUT parameter of an RPC, sent after
// RETURNSTATUS and before DONEPROC. Only the output-parameter form is written; the
// user-defined-function form (status 0x02) has no use here.
#pragma once

#include <cstdint>
#include <string>

#include "common/value.h"
#include "tds/byte_writer.h"
#include "tds/column_format.h"
#include "tds/text_codec.h"

namespace tds {

// Status: the value is an OUTPUT parameter's.
inline constexpr uint8_t kReturnValueOutput = 0x01;

struct ReturnValueToken {
  uint16_t ordinal = 0;   // the parameter's position in the request, 0-based
  std::string name;       // as the request named it ("@handle"), may be ""
  wire::ColumnInfo type;
};

// `value` is in the representation of `token.type` (see wire::Value). May throw EncodeError
// when it does not fit, before anything is appended.
void encodeReturnValue(const ReturnValueToken& token, const wire::Value& value, TdsVersion version,
                       CodePage& codePage, Bytes& out);

}  // namespace tds
