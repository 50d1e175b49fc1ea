// ALL_HEADERS (MS-TDS 2.2.5.3), the prefix of SQL batch, RPC and transaction manager requests
// from TDS 7.2 on.
//
// The transaction descriptor and the query-notification header are kept; a trace header is
// skipped by its length.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tds/byte_reader.h"
#include "tds/byte_writer.h"
#include "tds/decode_result.h"

namespace tds {

// Header types (2.2.5.3).
inline constexpr uint16_t kHeaderQueryNotifications = 0x0001;
inline constexpr uint16_t kHeaderTransactionDescriptor = 0x0002;
inline constexpr uint16_t kHeaderTraceActivity = 0x0003;

// The query-notification header (2.2.5.3.1): NotifyId and SSBDeployment as US_UNICODE
// (a USHORT length in bytes, then UTF-16LE), then an optional NotifyTimeout ULONG in seconds.
struct QueryNotificationHeader {
  std::string notifyId;       // UTF-8
  std::string ssbDeployment;  // UTF-8
  uint32_t timeoutSeconds = 0;  // 0 when the header has none
};

struct AllHeaders {
  uint64_t transactionDescriptor = 0;
  uint32_t outstandingRequests = 1;
  std::optional<QueryNotificationHeader> queryNotification;
};

// Error when a header's length lies (below its own fields, or past TotalLength) or
// TotalLength is below 4; NeedMore when TotalLength runs past the input.
Decoded<AllHeaders> decodeAllHeaders(ByteSpan bytes);

}  // namespace tds
