// Decodes transaction manager requests; see transaction_manager.h. Running them is
// the engine's.

#include "tds/transaction_manager.h"

#include "tds/text_codec.h"

namespace tds {

namespace {

// B_VARCHAR: a character count byte, then UTF-16LE.
std::string readBVarchar(ByteReader& r) {
  uint8_t chars = r.u8();
  ByteSpan bytes = r.take(2u * chars);
  return wire::utf::fromUtf16le(bytes.data(), bytes.size());
}

// A transaction name, followed by at least `after` bytes of its request. Its length byte counts
// characters; tedious counts bytes, which shows when only that reading leaves the rest of the
// request in place. SQL Server accepts both.
std::string readName(ByteReader& r, std::size_t after) {
  if (r.remaining() == 0) return readBVarchar(r);  // short: the caller reports it
  ByteReader probe = r;
  const std::size_t length = probe.u8();
  const std::size_t left = r.remaining() - 1;
  if (2 * length + after > left && length + after <= left && length % 2 == 0) {
    r.skip(1);
    ByteSpan bytes = r.take(length);
    return wire::utf::fromUtf16le(bytes.data(), bytes.size());
  }
  return readBVarchar(r);
}

}  // namespace

Decoded<TransactionRequest> decodeTransactionRequest(ByteSpan payload, TdsVersion version) {
  TransactionRequest t;
  std::size_t start = 0;
  if (hasAllHeaders(version)) {
    auto h = decodeAllHeaders(payload);
    if (!h.ok()) return Decoded<TransactionRequest>::from(h);
    t.headers = h.value;
    start = h.consumed;
  }
  ByteReader r(payload.subspan(start));
  t.requestType = r.u16();
  if (r.short_()) return Decoded<TransactionRequest>::more(r.missing());
  switch (t.requestType) {
    case kTmBeginXact:
      t.kind = TransactionRequest::Kind::Begin;
      t.isolationLevel = r.u8();
      t.name = readName(r, 0);
      break;
    case kTmSaveXact:
      t.kind = TransactionRequest::Kind::Save;
      t.name = readName(r, 0);
      break;
    case kTmCommitXact:
    case kTmRollbackXact: {
      t.kind = t.requestType == kTmCommitXact ? TransactionRequest::Kind::Commit
                                              : TransactionRequest::Kind::Rollback;
      t.name = readName(r, 1);
      uint8_t flags = r.u8();
      t.beginNew = (flags & kTmFlagBeginXact) != 0;
      if (t.beginNew && !r.short_() && !r.atEnd()) {
        t.isolationLevel = r.u8();
        t.newName = readBVarchar(r);
      }
      break;
    }
    default:
      t.kind = TransactionRequest::Kind::Other;
      return Decoded<TransactionRequest>::success(std::move(t), payload.size());
  }
  if (r.short_()) return Decoded<TransactionRequest>::more(r.missing());
  return Decoded<TransactionRequest>::success(std::move(t), start + r.position());
}

}  // namespace tds
