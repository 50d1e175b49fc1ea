// One connection's TLS as bytes in, bytes out: OpenSSL with memory BIOs, so the caller decides
// how records travel (inside PRELOGIN packets during the handshake, on the bare stream after).
//
// No socket and no TDS framing here; tls_channel.h puts this on a connection. Any failure is
// final: the session is not used again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "server/tls_context.h"

struct ssl_st;
struct bio_st;

namespace devserver {

// TLS record header: type, version (2), length (2, BE).
inline constexpr std::size_t kTlsRecordHeaderSize = 5;
// The longest record body a peer may send: 2^14 plaintext plus the allowance for expansion.
inline constexpr std::size_t kMaxTlsRecordBody = 16384 + 2048;

class TlsSession {
 public:
  explicit TlsSession(const TlsContext& context);
  ~TlsSession();
  TlsSession(const TlsSession&) = delete;
  TlsSession& operator=(const TlsSession&) = delete;

  enum class Step { NeedInput, Done, Failed };
  // Takes the client's handshake bytes (any split) and runs the handshake as far as they go.
  // What the server has to say next is waiting in takeOutput().
  Step handshake(std::span<const uint8_t> input);

  // After the handshake. Takes the client's records (any split).
  bool putInput(std::span<const uint8_t> input);
  // Plaintext into `buffer`: the count, 0 when a whole record more is needed, -1 when the
  // stream is broken or the client closed TLS.
  long decrypt(std::span<uint8_t> buffer);
  // Queues close_notify in the output: the session ends here.
  void close();
  // Encrypts the parts into records waiting in takeOutput().
  bool encrypt(std::span<const uint8_t> first, std::span<const uint8_t> second = {});
  // Plaintext already decrypted and not yet taken by decrypt().
  std::size_t pendingPlaintext() const;

  // Bytes for the client, in order; empties the buffer.
  std::vector<uint8_t>& takeOutput();
  // Why the last step failed, for the log.
  const std::string& error() const { return error_; }

  // The body length of a record from its header; 0 when the header is not one a client may send.
  static std::size_t recordBodyLength(std::span<const uint8_t, kTlsRecordHeaderSize> header);

 private:
  bool fail(const std::string& what);

  ssl_st* ssl_;
  bio_st* in_;   // owned by ssl_
  bio_st* out_;  // owned by ssl_
  std::vector<uint8_t> output_;
  std::vector<uint8_t> scratch_;
  std::string error_;
};

}  // namespace devserver
