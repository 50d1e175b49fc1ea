// SQL batch (MS-TDS 2.2.6.7): ALL_HEADERS (7.2+) then the batch text as UTF-16LE to the end
// of the message.
#pragma once

#include <string>

#include "tds/all_headers.h"
#include "tds/protocol.h"

namespace tds {

struct SqlBatch {
  AllHeaders headers;
  std::string text;  // UTF-8
};

// `payload` is the whole message. Error for an odd number of text bytes.
Decoded<SqlBatch> decodeSqlBatch(ByteSpan payload, TdsVersion version);

}  // namespace tds
