// The handshake inside PRELOGIN packets and the records on the stream after it; see
// tls_channel.h. The TLS itself is tls_session.cpp's.

#include "server/tls_channel.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "tds/packet.h"

namespace devserver {

namespace {

// The handshake's packets stay within the size both sides use before the login.
constexpr std::size_t kHandshakePacketBody = tds::kDefaultPacketSize - tds::kPacketHeaderSize;
// The TLS record content type of handshake messages (RFC 5246, 6.2.1).
constexpr uint8_t kHandshakeRecord = 22;

}  // namespace

TlsChannel::TlsChannel(Socket& socket, const TlsContext& context) : socket_(socket), session_(context) {}

TlsChannel::~TlsChannel() { socket_.setLayer(nullptr); }

bool TlsChannel::begin(Socket& socket, const TlsContext* context, tds::Encryption mode,
                       std::unique_ptr<TlsChannel>& channel, std::string& why) {
  channel.reset();
  if (mode == tds::Encryption::None) return true;
  if (mode == tds::Encryption::Refused) {
    why = "the client cannot encrypt and this server requires encryption";
    return false;
  }
  if (!context) {
    why = "no TLS certificate";
    return false;
  }
  uint8_t first = 0;
  if (socket.peekRaw(std::span<uint8_t>(&first, 1), true) != 1) {
    why = "the client closed before the TLS handshake";
    return false;
  }
  // Encryption was agreed, at least for the login: a LOGIN7 in the clear would carry the
  // password unprotected, so it is refused as SQL Server refuses it.
  if (first != static_cast<uint8_t>(tds::MessageType::PreLogin)) {
    why = first == static_cast<uint8_t>(tds::MessageType::Login7)
              ? "a LOGIN7 in the clear where the PRELOGIN agreed to encrypt it"
              : "the client did not start the TLS handshake encryption requires";
    return false;
  }
  std::unique_ptr<TlsChannel> c(new TlsChannel(socket, *context));
  if (!c->handshake(why)) return false;
  socket.setLayer(c.get());
  channel = std::move(c);
  return true;
}

bool TlsChannel::handshake(std::string& why) {
  std::size_t received = 0;
  std::array<uint8_t, tds::kPacketHeaderSize> header{};
  std::vector<uint8_t> body;
  TlsSession::Step step = TlsSession::Step::NeedInput;
  while (step == TlsSession::Step::NeedInput) {
    if (!socket_.readRaw(header)) {
      why = "the client stopped during the TLS handshake";
      return false;
    }
    auto h = tds::decodePacketHeader(header);
    if (!h.ok() || h.value.type != static_cast<uint8_t>(tds::MessageType::PreLogin)) {
      why = "a packet other than PRELOGIN during the TLS handshake";
      return false;
    }
    received += h.value.length;
    if (received > kMaxHandshakeBytes) {
      why = "the TLS handshake is too long";
      return false;
    }
    body.resize(h.value.length - tds::kPacketHeaderSize);
    if (!socket_.readRaw(body)) {
      why = "the client stopped during the TLS handshake";
      return false;
    }
    step = session_.handshake(body);
    // Even a failed handshake may have an alert to send.
    if (!sendHandshake()) {
      why = "the client went away during the TLS handshake";
      return false;
    }
  }
  if (step == TlsSession::Step::Failed) {
    why = session_.error();
    return false;
  }
  return true;
}

bool TlsChannel::sendHandshake() {
  const std::vector<uint8_t>& out = session_.takeOutput();
  std::size_t at = 0;
  while (at < out.size()) {
    std::size_t n = std::min(kHandshakePacketBody, out.size() - at);
    tds::PacketHeader h;
    h.type = static_cast<uint8_t>(tds::MessageType::PreLogin);
    h.status = at + n == out.size() ? tds::kStatusEndOfMessage : 0;
    h.length = static_cast<uint16_t>(n + tds::kPacketHeaderSize);
    h.packetId = nextPacketId_++;
    auto bytes = tds::encodePacketHeader(h);
    if (!socket_.writeRaw(bytes, std::span<const uint8_t>(out.data() + at, n))) return false;
    at += n;
  }
  return true;
}

bool TlsChannel::readRecord() {
  std::array<uint8_t, kTlsRecordHeaderSize> header{};
  if (!socket_.readRaw(header)) return false;
  std::size_t length = TlsSession::recordBodyLength(header);
  if (length == 0) return false;
  record_.resize(kTlsRecordHeaderSize + length);
  std::memcpy(record_.data(), header.data(), header.size());
  if (!socket_.readRaw(std::span<uint8_t>(record_.data() + kTlsRecordHeaderSize, length))) return false;
  return takeRecord();
}

bool TlsChannel::takeRecord() {
  if (!session_.putInput(record_)) return false;
  // After the handshake only application data and alerts come; a handshake record is a
  // renegotiation, refused as SQL Server refuses it: OpenSSL answers its hello with an alert
  // (renegotiation is off in the context), close_notify follows and the connection ends.
  if (record_[0] != kHandshakeRecord) return true;
  std::array<uint8_t, 1> none{};
  session_.decrypt(none);
  session_.close();
  flush();
  return false;
}

bool TlsChannel::readExact(std::span<uint8_t> buffer) {
  std::size_t got = 0;
  if (peekedAt_ < peeked_.size()) {
    std::size_t n = std::min(buffer.size(), peeked_.size() - peekedAt_);
    std::memcpy(buffer.data(), peeked_.data() + peekedAt_, n);
    peekedAt_ += n;
    got = n;
    if (peekedAt_ == peeked_.size()) {
      peeked_.clear();
      peekedAt_ = 0;
    }
  }
  while (got < buffer.size()) {
    long n = session_.decrypt(buffer.subspan(got));
    if (n < 0) return false;
    if (n == 0 && !readRecord()) return false;
    got += static_cast<std::size_t>(n);
  }
  // An alert or other handshake output the records asked for.
  return flush();
}

bool TlsChannel::write(std::span<const uint8_t> first, std::span<const uint8_t> second) {
  return session_.encrypt(first, second) && flush();
}

bool TlsChannel::flush() {
  const std::vector<uint8_t>& out = session_.takeOutput();
  return out.empty() || socket_.writeRaw(out);
}

long TlsChannel::peek(std::span<uint8_t> buffer) {
  while (peeked_.size() - peekedAt_ < buffer.size()) {
    if (session_.pendingPlaintext() == 0) {
      // Take a record only when all of it has arrived, so looking never waits on the client.
      std::array<uint8_t, kTlsRecordHeaderSize> header{};
      long n = socket_.peekRaw(header);
      if (n < 0) return -1;
      if (n < static_cast<long>(header.size())) break;
      std::size_t length = TlsSession::recordBodyLength(header);
      if (length == 0) return -1;
      record_.resize(kTlsRecordHeaderSize + length);
      n = socket_.peekRaw(record_);
      if (n < 0) return -1;
      if (static_cast<std::size_t>(n) < record_.size()) break;
      if (!socket_.readRaw(record_) || !takeRecord()) return -1;
    }
    std::array<uint8_t, 512> plain{};
    long n = session_.decrypt(plain);
    if (n < 0) return -1;
    if (n == 0) continue;
    peeked_.insert(peeked_.end(), plain.begin(), plain.begin() + n);
  }
  std::size_t n = std::min(buffer.size(), peeked_.size() - peekedAt_);
  std::memcpy(buffer.data(), peeked_.data() + peekedAt_, n);
  return static_cast<long>(n);
}

}  // namespace devserver
