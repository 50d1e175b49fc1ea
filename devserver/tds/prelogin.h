// PRELOGIN (MS-TDS 2.2.6.5): the client's option table, how the server settles encryption from
// it, and the server's answer.
//
// The answer always says MARS off: the stand-in speaks no SMP, and answering on would switch
// FreeTDS and pytds into it. TRACEID, FEDAUTHREQUIRED and NONCEOPT are read past, never
// answered. The TLS handshake that may follow travels in PRELOGIN packets too; its bytes are
// the TLS layer's business, not this file's.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "tds/byte_reader.h"
#include "tds/byte_writer.h"
#include "tds/decode_result.h"

namespace tds {

// Option tokens (2.2.6.5).
inline constexpr uint8_t kPreLoginVersion = 0x00;
inline constexpr uint8_t kPreLoginEncryption = 0x01;
inline constexpr uint8_t kPreLoginInstOpt = 0x02;
inline constexpr uint8_t kPreLoginThreadId = 0x03;
inline constexpr uint8_t kPreLoginMars = 0x04;
inline constexpr uint8_t kPreLoginTerminator = 0xFF;

// ENCRYPTION values (2.2.6.5).
inline constexpr uint8_t kEncryptOff = 0x00;
inline constexpr uint8_t kEncryptOn = 0x01;
inline constexpr uint8_t kEncryptNotSup = 0x02;
inline constexpr uint8_t kEncryptReq = 0x03;

struct PreLogin {
  std::optional<std::array<uint8_t, 6>> version;  // major, minor, build BE, sub-build
  std::optional<uint8_t> encryption;
  std::string instance;            // INSTOPT without its terminating NUL
  std::optional<uint32_t> threadId;
  std::optional<uint8_t> mars;     // absent from 7.1 clients
};

// Decodes the whole PRELOGIN payload. NeedMore when the table or an option's data runs past
// the end; Error when an option's data overlaps the table or the table has no terminator.
Decoded<PreLogin> decodePreLogin(ByteSpan payload);

// What the server is set up to do about encryption.
enum class ServerEncryption {
  NotSupported,  // no certificate: ENCRYPT_NOT_SUP to everyone
  Offered,       // SQL Server's default: login-only TLS, or the whole session for who asks
  Forced,        // "force encryption": every session in TLS, a client without TLS refused
};

// What one connection does after PRELOGIN.
enum class Encryption {
  None,      // plain TDS throughout
  Login,     // the LOGIN7 travels in TLS, everything after in the clear
  Session,   // TLS from the handshake to the end
  Refused,   // the client cannot encrypt and the server requires it: no login follows
};

struct EncryptionAgreement {
  uint8_t answer;  // the ENCRYPTION byte of the reply
  Encryption mode;
};

// SQL Server's encryption table: a client's OFF with a server that offers is login-only TLS,
// ON (or REQ) is the whole session, NOT_SUP (or no option) is none; a forcing server turns OFF
// into the whole session and answers NOT_SUP with REQ.
EncryptionAgreement agreeEncryption(ServerEncryption server, std::optional<uint8_t> client);

// The VERSION option, the server's version: major, minor, build (BE), sub-build 0.
using PreLoginVersion = std::array<uint8_t, 6>;

// The server's answer: VERSION, ENCRYPTION `encryption`, INSTOPT 0, an empty THREADID, and
// MARS 0 when the client sent a MARS option.
Bytes encodePreLoginReply(const PreLogin& client, const PreLoginVersion& version, uint8_t encryption);

}  // namespace tds
