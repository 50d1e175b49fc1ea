// Reads ALL_HEADERS; see all_headers.h.

#include "tds/all_headers.h"

#include "common/utf.h"

namespace tds {

namespace {
constexpr uint32_t kHeaderFixed = 6;            // HeaderLength DWORD + HeaderType USHORT
constexpr uint32_t kTransactionHeaderData = 12; // descriptor ULONGLONG + request count DWORD
}  // namespace

Decoded<AllHeaders> decodeAllHeaders(ByteSpan bytes) {
  ByteReader r(bytes);
  uint32_t total = r.u32();
  if (r.short_()) return Decoded<AllHeaders>::more(r.missing());
  if (total < 4) return Decoded<AllHeaders>::fail("ALL_HEADERS TotalLength below 4");
  if (total > bytes.size()) return Decoded<AllHeaders>::more(total - bytes.size());
  AllHeaders h;
  ByteReader all(bytes.first(total));
  all.skip(4);
  while (!all.atEnd()) {
    ByteReader one = all;
    uint32_t length = one.u32();
    uint16_t type = one.u16();
    if (one.short_() || length < kHeaderFixed || length > all.remaining())
      return Decoded<AllHeaders>::fail("ALL_HEADERS header length does not fit");
    ByteSpan data = all.take(length).subspan(kHeaderFixed);
    if (type == kHeaderTransactionDescriptor) {
      if (data.size() < kTransactionHeaderData)
        return Decoded<AllHeaders>::fail("transaction descriptor header too short");
      ByteReader d(data);
      h.transactionDescriptor = d.u64();
      h.outstandingRequests = d.u32();
    } else if (type == kHeaderQueryNotifications) {
      ByteReader d(data);
      QueryNotificationHeader n;
      for (std::string* text : {&n.notifyId, &n.ssbDeployment}) {
        const uint16_t bytes = d.u16();
        if (d.short_() || bytes % 2 != 0 || bytes > d.remaining())
          return Decoded<AllHeaders>::fail("query notification header text does not fit");
        ByteSpan units = d.take(bytes);
        *text = wire::utf::fromUtf16le(units.data(), units.size());
      }
      if (d.remaining() >= 4) n.timeoutSeconds = d.u32();
      if (!d.atEnd()) return Decoded<AllHeaders>::fail("query notification header too long");
      h.queryNotification = std::move(n);
    }
  }
  return Decoded<AllHeaders>::success(h, total);
}

}  // namespace tds
