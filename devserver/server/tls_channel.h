// TLS on one connection, as SQL Server carries it: the handshake inside PRELOGIN packets, then
// records on the bare stream with TDS packets inside.
//
// Set on the socket as its layer once the handshake is done, so the connection's reads and
// writes pass through it unchanged; destroying it returns the socket to plain TDS (the login-only
// mode, where both sides simply stop using TLS after the LOGIN7). Records are read whole and never
// past their end, so nothing that follows in the clear is swallowed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "server/socket.h"
#include "tds/prelogin.h"
#include "server/tls_context.h"
#include "server/tls_session.h"

namespace devserver {

// The bytes a client may send during the handshake, all packets together.
inline constexpr std::size_t kMaxHandshakeBytes = 64 * 1024;

class TlsChannel final : public StreamLayer {
 public:
  ~TlsChannel() override;

  // Begins what PRELOGIN agreed on. For Session and Login, waits for the client's handshake and
  // sets `channel` on the socket; a client that sends its LOGIN7 in the clear instead is let
  // through when only the login was to be encrypted (SQL Server does, and some clients rely on
  // it). Refused always fails. False with the reason in `why` when the connection must end.
  static bool begin(Socket& socket, const TlsContext* context, tds::Encryption mode,
                    std::unique_ptr<TlsChannel>& channel, std::string& why);

  bool readExact(std::span<uint8_t> buffer) override;
  bool write(std::span<const uint8_t> first, std::span<const uint8_t> second) override;
  long peek(std::span<uint8_t> buffer) override;

 private:
  TlsChannel(Socket& socket, const TlsContext& context);
  bool handshake(std::string& why);
  bool sendHandshake();
  bool readRecord();
  // Takes record_ into the session; false after refusing a renegotiation.
  bool takeRecord();
  bool flush();

  Socket& socket_;
  TlsSession session_;
  uint8_t nextPacketId_ = 1;
  // Decrypted by peek() and not yet read.
  std::vector<uint8_t> peeked_;
  std::size_t peekedAt_ = 0;
  std::vector<uint8_t> record_;
};

}  // namespace devserver
