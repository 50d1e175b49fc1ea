// ERROR and INFO (MS-TDS 2.2.7.10, 2.2.7.13): one server message.
//
// Class 0-10 goes out as INFO, 11 and above as ERROR, as SQL Server does. The text is cut
// to 4000 characters, which every message of SQL Server's own table fits.
#pragma once

#include <string_view>

#include "common/message.h"
#include "tds/byte_writer.h"
#include "tds/protocol.h"

namespace tds {

inline constexpr int kMaxInfoSeverity = 10;

void encodeMessage(const wire::Message& message, std::string_view serverName, TdsVersion version,
                   Bytes& out);

}  // namespace tds
