// The 5-byte collation of character TYPE_INFO and ENVCHANGE 7 (MS-TDS 2.2.5.1.2), and the code
// page a collation implies for varchar data; the collations themselves are common/collation.h's.
//
// The server's own collation is Chinese_PRC_CI_AS; a column may have another. Sort order and
// comparison are the engine's business.
#pragma once

#include "common/collation.h"

namespace tds {

using wire::CollationBytes;

inline constexpr CollationBytes kChinesePrcCiAs = wire::kServerCollation;

using wire::kCollationLcidMask;
using wire::kCollationUtf8;

// The iconv name of the code page for varchar data in `c` ("CP1255"); "UTF-8" for UTF-8
// collations.
const char* codePageOf(const CollationBytes& c);

}  // namespace tds
