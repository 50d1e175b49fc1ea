// TABNAME and COLINFO (MS-TDS 2.2.7.20, 2.2.7.3): what a browse-mode result (SELECT ... FOR
// BROWSE) sends after its COLMETADATA, the tables it reads and each column's table, real name
// and key, expression and hidden bits.
#pragma once

#include "common/value.h"
#include "tds/byte_writer.h"
#include "tds/protocol.h"

namespace tds {

// COLINFO Status bits (2.2.7.3).
inline constexpr uint8_t kColInfoExpression = 0x04;
inline constexpr uint8_t kColInfoKey = 0x08;
inline constexpr uint8_t kColInfoHidden = 0x10;
inline constexpr uint8_t kColInfoDifferentName = 0x20;

// From 7.1 on each table name goes as its parts (here one), before as one US_VARCHAR.
void encodeBrowseInfo(const wire::BrowseInfo& info, TdsVersion version, Bytes& out);

}  // namespace tds
