// LOGINACK (MS-TDS 2.2.7.14): the token that makes a login succeed.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "tds/byte_writer.h"
#include "tds/protocol.h"

namespace tds {

// Interface SQL_TSQL: FreeTDS accepts a login only with 1 (or 5).
inline constexpr uint8_t kLoginAckInterfaceTsql = 0x01;

// `version` is sent high byte first (7.4 = 74 00 00 04), unlike LOGIN7's little-endian DWORD.
// `progVersion` is major, minor, build high, build low.
void encodeLoginAck(TdsVersion version, std::string_view progName,
                    const std::array<uint8_t, 4>& progVersion, Bytes& out);

}  // namespace tds
