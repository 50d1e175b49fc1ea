// PRELOGIN (MS-TDS 2.2.6.5): the client's option table and the server's answer.
//
// The answer always says ENCRYPT_NOT_SUP and MARS off: the stand-in speaks no TLS and no SMP,
// and any other answer switches both FreeTDS and pytds into a mode it cannot follow.
// TRACEID, FEDAUTHREQUIRED and NONCEOPT are read past, never answered.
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

// The server's answer: VERSION 15.0.2000, ENCRYPT_NOT_SUP, INSTOPT 0, an empty THREADID,
// and MARS 0 when the client sent a MARS option.
Bytes encodePreLoginReply(const PreLogin& client);

}  // namespace tds
