// libFuzzer target for the TDS decoders: packet reassembly, every client message the server
// decodes (PRELOGIN, LOGIN7, SQL batch, RPC, transaction manager, TYPE_INFO + value), the
// server's side of a TLS handshake and the records after it, and the Browser's requests.
//
// The first input byte picks the decoder and the TDS version; the rest is the input. With
// AddressSanitizer any read outside the input is a crash; the checks below add what a
// decoder promises beyond that. OpenSSL itself is not instrumented: the handshake case checks
// how the server drives it with any bytes, not OpenSSL's parser.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tds/login7.h"
#include "tds/packet.h"
#include "tds/prelogin.h"
#include "tds/rpc.h"
#include "tds/sql_batch.h"
#include "tds/transaction_manager.h"
#include "tds/decode_value.h"
#include "tds/type_info.h"
#include "browser.h"
#include "tls_session.h"

namespace {

template <class D>
void check(const D& d, std::size_t size) {
  if (d.ok() && d.consumed > size) std::abort();
  if (d.needMore() && d.needed == 0) std::abort();
}

void decodeMessage(uint8_t type, tds::ByteSpan payload, tds::TdsVersion version, tds::CodePages& pages) {
  switch (static_cast<tds::MessageType>(type)) {
    case tds::MessageType::PreLogin: {
      auto d = tds::decodePreLogin(payload);
      check(d, payload.size());
      if (d.ok()) tds::encodePreLoginReply(d.value, {15, 0, 0x07, 0xD0, 0, 0}, tds::kEncryptNotSup);
      break;
    }
    case tds::MessageType::Login7:
      check(tds::decodeLogin7(payload), payload.size());
      break;
    case tds::MessageType::SqlBatch:
      check(tds::decodeSqlBatch(payload, version), payload.size());
      break;
    case tds::MessageType::Rpc:
      check(tds::decodeRpc(payload, version, pages), payload.size());
      break;
    case tds::MessageType::TransactionManager:
      check(tds::decodeTransactionRequest(payload, version), payload.size());
      break;
    default: {
      auto t = tds::decodeTypeInfo(payload, version);
      check(t, payload.size());
      if (t.ok()) {
        auto rest = payload.subspan(t.consumed);
        auto v = tds::decodeValue(t.value, rest, pages);
        check(v, rest.size());
        tds::sqlTypeOf(t.value);
      }
      break;
    }
  }
}

// Client bytes in pieces whose sizes the input picks: the handshake, then records.
void feedTls(tds::ByteSpan input, uint8_t selector) {
  static const auto context = devserver::TlsContext::selfSigned();
  devserver::TlsSession session(*context);
  std::size_t pos = 0;
  std::size_t piece = 1 + (selector >> 4) * 37;
  auto step = devserver::TlsSession::Step::NeedInput;
  while (pos < input.size() && step == devserver::TlsSession::Step::NeedInput) {
    std::size_t n = std::min(piece, input.size() - pos);
    step = session.handshake(input.subspan(pos, n));
    session.takeOutput();
    pos += n;
    piece = piece * 7 % 301 + 1;
  }
  if (step != devserver::TlsSession::Step::Done) return;
  session.putInput(input.subspan(pos));
  uint8_t plain[4096];
  while (session.decrypt(plain) > 0) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static tds::CodePages pages;
  const uint8_t selector = data[0];
  const tds::TdsVersion versions[] = {tds::TdsVersion::V7_4, tds::TdsVersion::V7_2, tds::TdsVersion::V7_1};
  const tds::TdsVersion version = versions[(selector >> 4) % 3];
  tds::ByteSpan input(data + 1, size - 1);

  if ((selector & 0x0F) == 0) {
    // A byte stream through the packet layer, fed in pieces whose sizes the input picks.
    tds::MessageAssembler assembler(1 << 20);
    std::size_t pos = 0;
    std::size_t piece = 1 + (selector >> 6);
    while (pos < input.size()) {
      std::size_t n = std::min(piece, input.size() - pos);
      auto r = assembler.feed(input.subspan(pos, n));
      if (r.failed()) break;
      if (r.consumed > n) std::abort();
      pos += r.consumed;
      if (r.ok()) decodeMessage(r.value.type, r.value.payload, version, pages);
      piece = piece * 3 % 17 + 1;
    }
    return 0;
  }
  if ((selector & 0x0F) == 7) {
    feedTls(input, selector);
    return 0;
  }
  if ((selector & 0x0F) == 8) {
    static const devserver::BrowserInstance instance{"HOST", "ACCT", "15.0.2000.5", 1433};
    auto reply = devserver::browserReply(input, instance);
    if (reply && (reply->size() < 3 || (*reply)[0] != 0x05)) std::abort();
    auto server = static_cast<tds::ServerEncryption>((selector >> 6) % 3);
    tds::agreeEncryption(server, input.empty() ? std::nullopt : std::optional<uint8_t>(input[0]));
    return 0;
  }
  const uint8_t types[] = {0x12, 0x10, 0x01, 0x03, 0x0E, 0xFF};
  decodeMessage(types[(selector & 0x0F) % 6], input, version, pages);
  return 0;
}
