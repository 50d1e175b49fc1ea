// Decodes a SQL batch request into its text; see sql_batch.h.

#include "tds/sql_batch.h"

#include "tds/text_codec.h"

namespace tds {

Decoded<SqlBatch> decodeSqlBatch(ByteSpan payload, TdsVersion version) {
  SqlBatch b;
  std::size_t start = 0;
  if (hasAllHeaders(version)) {
    auto h = decodeAllHeaders(payload);
    if (!h.ok()) return Decoded<SqlBatch>::from(h);
    b.headers = h.value;
    start = h.consumed;
  }
  ByteSpan text = payload.subspan(start);
  if (text.size() % 2 != 0) return Decoded<SqlBatch>::fail("batch text has an odd number of bytes");
  b.text = wire::utf::fromUtf16le(text.data(), text.size());
  return Decoded<SqlBatch>::success(std::move(b), payload.size());
}

}  // namespace tds
