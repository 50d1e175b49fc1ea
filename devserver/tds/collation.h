// The 5-byte collation of character TYPE_INFO and ENVCHANGE 7 (MS-TDS 2.2.5.1.2), and the code
// page a collation implies for varchar data.
//
// The server's own collation is Chinese_PRC_CI_AS. Incoming collations are only read to decode
// varchar parameters; sort order and comparison are the engine's business.
#pragma once

#include <array>
#include <cstdint>

namespace tds {

using CollationBytes = std::array<uint8_t, 5>;

// Chinese_PRC_CI_AS: LCID 0x0804, IgnoreCase + IgnoreKana + IgnoreWidth, SortId 0 (code page 936).
inline constexpr CollationBytes kChinesePrcCiAs = {0x04, 0x08, 0xD0, 0x00, 0x00};

inline constexpr uint32_t kCollationLcidMask = 0x000FFFFF;   // bits 0-19
inline constexpr uint32_t kCollationUtf8 = 0x04000000;       // fUTF8, bit 26

// The iconv name of the code page for varchar data in `c`; "UTF-8" for UTF-8 collations.
const char* codePageOf(const CollationBytes& c);

}  // namespace tds
