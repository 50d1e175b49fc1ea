// Decodes a BULK LOAD message; see bulk_load.h.

#include "tds/bulk_load.h"

#include "common/utf.h"
#include "tds/type_info.h"

namespace tds {
namespace {

bool isBlob(WireType t) { return t == WireType::Text || t == WireType::NText || t == WireType::Image; }

bool atLeast72(TdsVersion v) { return static_cast<uint32_t>(v) >= static_cast<uint32_t>(TdsVersion::V7_2); }

// A B_VARCHAR (one byte of length) or US_VARCHAR (two) in UTF-16, as UTF-8.
std::string readName(ByteReader& r, bool shortLength) {
  std::size_t chars = shortLength ? r.u8() : r.u16();
  ByteSpan name = r.take(2 * chars);
  return r.short_() ? std::string() : wire::utf::fromUtf16le(name.data(), name.size());
}

}  // namespace

Decoded<BulkLoad> decodeBulkLoad(ByteSpan payload, TdsVersion version, CodePages& codePages,
                                 const std::function<void(std::vector<BulkLoadColumn>&)>& described) {
  using Result = Decoded<BulkLoad>;
  BulkLoad load;
  std::size_t pos = 0;
  {
    ByteReader r(payload);
    if (r.u8() != static_cast<uint8_t>(TokenType::ColMetadata)) {
      if (r.short_()) return Result::more(r.missing());
      return Result::fail("a bulk load opens with COLMETADATA");
    }
    uint16_t count = r.u16();
    if (r.short_()) return Result::more(r.missing());
    pos = r.position();
    for (uint16_t i = 0; i < count; ++i) {
      ByteReader head(payload.subspan(pos));
      head.skip(atLeast72(version) ? 4 : 2);  // user type
      head.skip(2);                            // flags
      if (head.short_()) return Result::more(head.missing());
      pos += head.position();
      auto type = decodeTypeInfo(payload.subspan(pos), version);
      if (!type.ok()) return Result::from(type);
      pos += type.consumed;
      ByteReader tail(payload.subspan(pos));
      if (isBlob(type.value.type)) readName(tail, false);  // the table's name
      BulkLoadColumn column{readName(tail, true), type.value};
      if (tail.short_()) return Result::more(tail.missing());
      pos += tail.position();
      load.columns.push_back(std::move(column));
    }
  }
  if (described) described(load.columns);
  while (pos < payload.size()) {
    uint8_t token = payload[pos++];
    if (token == static_cast<uint8_t>(TokenType::Done)) break;
    if (token != static_cast<uint8_t>(TokenType::Row)) return Result::fail("a bulk load row is not a ROW token");
    std::vector<wire::Value> row;
    for (const BulkLoadColumn& c : load.columns) {
      if (isBlob(c.type.type)) {
        ByteReader pointer(payload.subspan(pos));
        uint8_t length = pointer.u8();
        if (length == 0) {  // NULL: no pointer, no value
          if (pointer.short_()) return Result::more(pointer.missing());
          pos += pointer.position();
          row.emplace_back();
          continue;
        }
        pointer.skip(length + 8u);  // the text pointer and its timestamp
        if (pointer.short_()) return Result::more(pointer.missing());
        pos += pointer.position();
      }
      auto value = decodeValue(c.type, payload.subspan(pos), codePages);
      if (!value.ok()) return Result::from(value);
      pos += value.consumed;
      row.push_back(std::move(value.value));
    }
    load.rows.push_back(std::move(row));
  }
  return Result::success(std::move(load), pos);
}

Decoded<std::string> decodeTextLoad(ByteSpan payload) {
  using Result = Decoded<std::string>;
  ByteReader r(payload);
  uint32_t length = r.u32();
  if (r.short_()) return Result::more(r.missing());
  if (r.remaining() != length) return Result::fail("the text's length is not that of the data that follows it");
  ByteSpan data = r.take(length);
  return Result::success(std::string(data.begin(), data.end()), payload.size());
}

}  // namespace tds
