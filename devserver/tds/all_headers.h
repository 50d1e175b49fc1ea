// ALL_HEADERS (MS-TDS 2.2.5.3), the prefix of SQL batch, RPC and transaction manager requests
// from TDS 7.2 on.
//
// Only the transaction descriptor is kept; query-notification and trace headers are skipped by
// their lengths.
#pragma once

#include <cstdint>

#include "tds/byte_reader.h"
#include "tds/byte_writer.h"
#include "tds/decode_result.h"

namespace tds {

// Header types (2.2.5.3).
inline constexpr uint16_t kHeaderQueryNotifications = 0x0001;
inline constexpr uint16_t kHeaderTransactionDescriptor = 0x0002;
inline constexpr uint16_t kHeaderTraceActivity = 0x0003;

struct AllHeaders {
  uint64_t transactionDescriptor = 0;
  uint32_t outstandingRequests = 1;
};

// Error when a header's length lies (below its own fields, or past TotalLength) or
// TotalLength is below 4; NeedMore when TotalLength runs past the input.
Decoded<AllHeaders> decodeAllHeaders(ByteSpan bytes);

}  // namespace tds
