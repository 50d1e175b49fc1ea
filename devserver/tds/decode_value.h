// Decoding one value of a TYPE_INFO, as RPC parameters carry them (MS-TDS 2.2.6.6), into the
// engine's values. Kept apart from the TYPE_INFO: the type says how long a value may be, this
// file reads it.
//
// Values are bounds-checked against their TYPE_INFO: a length beyond the declared maximum, an
// N-type size other than the TYPE_INFO's, or a PLP whose chunks disagree with its total is an
// error; a value cut short is NeedMore.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "common/value.h"
#include "tds/byte_reader.h"
#include "tds/data_type.h"
#include "tds/decode_result.h"
#include "tds/text_codec.h"

namespace tds {

// Code page converters by iconv name, created on first use. One per connection.
class CodePages {
 public:
  // nullptr when iconv does not know `name`.
  CodePage* get(const char* name);

 private:
  std::map<std::string, std::unique_ptr<CodePage>> pages_;
};

Decoded<wire::Value> decodeValue(const TypeInfo& type, ByteSpan bytes, CodePages& codePages);

}  // namespace tds
