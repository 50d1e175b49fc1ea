// Message types, packet status bits, token types and TDS versions shared by the codec's files.
//
// Constants that only one message or token uses live in that message's file. Section numbers
// refer to MS-TDS.
#pragma once

#include <cstdint>

namespace tds {

// Packet header Type (2.2.3.1.1).
enum class MessageType : uint8_t {
  SqlBatch = 0x01,            // 2.2.6.7
  Rpc = 0x03,                 // 2.2.6.6
  TabularResult = 0x04,       // server replies, 2.2.4
  BulkLoad = 0x07,            // 2.2.6.1
  Attention = 0x06,           // 2.2.1.7
  TransactionManager = 0x0E,  // 2.2.6.9
  Login7 = 0x10,              // 2.2.6.4
  PreLogin = 0x12,            // 2.2.6.5
};

// Packet header Status bits (2.2.3.1.2).
inline constexpr uint8_t kStatusEndOfMessage = 0x01;        // EOM
inline constexpr uint8_t kStatusIgnore = 0x02;              // discard this message
inline constexpr uint8_t kStatusResetConnection = 0x08;     // 7.1+
inline constexpr uint8_t kStatusResetConnectionSkipTran = 0x10;  // 7.3+

// Token types of the server's token stream (2.2.7).
enum class TokenType : uint8_t {
  ColMetadata = 0x81,   // 2.2.7.4
  TabName = 0xA4,       // 2.2.7.20
  ColInfo = 0xA5,       // 2.2.7.3
  ReturnStatus = 0x79,  // 2.2.7.18
  ReturnValue = 0xAC,   // RETURNVALUE, beside RETURNSTATUS in 2.2.7
  Error = 0xAA,         // 2.2.7.10
  Info = 0xAB,          // 2.2.7.13
  Order = 0xA9,         // 2.2.7.17
  LoginAck = 0xAD,      // 2.2.7.14
  Row = 0xD1,           // 2.2.7.19
  EnvChange = 0xE3,     // 2.2.7.9
  Done = 0xFD,          // 2.2.7.6
  DoneProc = 0xFE,      // 2.2.7.8
  DoneInProc = 0xFF,    // 2.2.7.7
};

// TDSVersion values as LOGIN7 carries them, a little-endian DWORD (2.2.6.4). LOGINACK sends
// the same number high byte first (2.2.7.14).
enum class TdsVersion : uint32_t {
  V7_0 = 0x70000000,
  V7_1 = 0x71000001,
  V7_2 = 0x72090002,
  V7_3A = 0x730A0003,
  V7_3B = 0x730B0003,
  V7_4 = 0x74000004,
};

// The version both sides speak: the newest one we know that is not newer than the client's.
// Clients older than 7.0 do not send LOGIN7 at all.
inline TdsVersion negotiateVersion(uint32_t client) {
  const TdsVersion known[] = {TdsVersion::V7_4, TdsVersion::V7_3B, TdsVersion::V7_3A,
                              TdsVersion::V7_2, TdsVersion::V7_1, TdsVersion::V7_0};
  for (TdsVersion v : known)
    if (static_cast<uint32_t>(v) <= client) return v;
  return TdsVersion::V7_0;
}

// Widths and fields that depend on the version (tds-reference 4.6).
inline bool isAtLeast(TdsVersion v, TdsVersion than) {
  return static_cast<uint32_t>(v) >= static_cast<uint32_t>(than);
}
inline bool hasAllHeaders(TdsVersion v) { return isAtLeast(v, TdsVersion::V7_2); }
inline bool hasCollation(TdsVersion v) { return isAtLeast(v, TdsVersion::V7_1); }
inline bool hasPlp(TdsVersion v) { return isAtLeast(v, TdsVersion::V7_2); }
inline int rowCountWidth(TdsVersion v) { return isAtLeast(v, TdsVersion::V7_2) ? 8 : 4; }
inline int lineNumberWidth(TdsVersion v) { return isAtLeast(v, TdsVersion::V7_2) ? 4 : 2; }
inline int userTypeWidth(TdsVersion v) { return isAtLeast(v, TdsVersion::V7_2) ? 4 : 2; }

}  // namespace tds
