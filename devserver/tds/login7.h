// LOGIN7 (MS-TDS 2.2.6.4): the client's login record, with the password unscrambled.
//
// Fields are found by their offsets, never by position (FreeTDS places empty fields anywhere).
// SSPI and the FeatureExt block are bounds-checked and skipped: the stand-in only knows SQL
// logins and acknowledges no feature. The decoded password lives only in this struct.
#pragma once

#include <cstdint>
#include <string>

#include "tds/byte_reader.h"
#include "tds/byte_writer.h"
#include "tds/decode_result.h"

namespace tds {

// Offsets of the fixed part (2.2.6.4).
inline constexpr std::size_t kLogin7FixedSize70 = 86;   // TDS 7.0 and 7.1
inline constexpr std::size_t kLogin7FixedSize72 = 94;   // 7.2+: ChangePassword, cbSSPILong
// OptionFlags3 fExtension: ibExtension points at the FeatureExt offset (7.4).
inline constexpr uint8_t kLogin7FlagExtension = 0x10;
// OptionFlags2 fIntSecurity: integrated (SSPI) login.
inline constexpr uint8_t kLogin7FlagIntegratedSecurity = 0x80;
// OptionFlags2 fODBC: the client wants ODBC's defaults (QUOTED_IDENTIFIER ON among them);
// DB-Library leaves it clear.
inline constexpr uint8_t kLogin7FlagOdbc = 0x02;
inline constexpr uint8_t kFeatureExtTerminator = 0xFF;

struct Login7 {
  uint32_t tdsVersion = 0;    // as sent: a little-endian DWORD, e.g. 0x74000004
  uint32_t packetSize = 0;
  uint32_t clientProgVersion = 0;
  uint32_t clientPid = 0;
  uint32_t connectionId = 0;
  uint8_t optionFlags1 = 0;
  uint8_t optionFlags2 = 0;
  uint8_t typeFlags = 0;
  uint8_t optionFlags3 = 0;
  int32_t clientTimeZone = 0;  // minutes
  uint32_t clientLcid = 0;
  // UTF-8.
  std::string hostName, userName, password, appName, serverName, clientInterfaceName,
      language, database, attachDbFile;
  bool sspi = false;           // the client offered an SSPI blob instead of a password
};

// Undoes the client's password scrambling (2.2.6.4: per byte, swap nibbles then XOR 0xA5).
std::string unscramblePassword(ByteSpan scrambled);
// The client's scrambling, for tests and fixtures.
Bytes scramblePassword(std::string_view utf8);

// Decodes a LOGIN7 payload. NeedMore while the record's own Length is not all there; Error
// when Length is too small or too large, or a field lies outside the record.
Decoded<Login7> decodeLogin7(ByteSpan payload);

}  // namespace tds
