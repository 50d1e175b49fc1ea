// SQL Server collations as the codec and the engine both need them: the 5 bytes that name one
// on the wire (MS-TDS 2.2.5.1.2), the collation a name such as Hebrew_CI_AI stands for, and the
// Windows code page its varchar bytes are in. Sorting and comparing by a collation are the
// engine's.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wire {

using CollationBytes = std::array<uint8_t, 5>;

// Chinese_PRC_CI_AS, the server's collation: LCID 0x0804, IgnoreCase + IgnoreKana +
// IgnoreWidth, SortId 0 (code page 936).
inline constexpr CollationBytes kServerCollation = {0x04, 0x08, 0xD0, 0x00, 0x00};

inline constexpr uint32_t kCollationLcidMask = 0x000FFFFF;  // bits 0-19
inline constexpr uint32_t kCollationUtf8 = 0x04000000;      // fUTF8, bit 26
// The code page of UTF-8 collations (the _UTF8 ones).
inline constexpr int kUtf8CodePage = 65001;

// A data type's collation as DataType keeps it: the five bytes packed little-endian, 0 for the
// server's own.
inline uint64_t packCollation(const CollationBytes& c) {
  if (c == kServerCollation) return 0;
  uint64_t packed = 0;
  for (int i = 4; i >= 0; --i) packed = packed << 8 | c[i];
  return packed;
}
inline CollationBytes unpackCollation(uint64_t packed) {
  if (packed == 0) return kServerCollation;
  CollationBytes c{};
  for (int i = 0; i < 5; ++i) c[i] = static_cast<uint8_t>(packed >> (8 * i));
  return c;
}

// The collation a Windows or SQL collation name stands for (Hebrew_CI_AI, Latin1_General_BIN2,
// SQL_Latin1_General_CP1_CI_AS), any case; nullopt for a name SQL Server does not have here.
std::optional<CollationBytes> collationNamed(std::string_view name);

// The name of a collation: "Chinese_PRC_CI_AS", "Latin1_General_100_CS_AS_KS_WS", the SQL
// collation of its sort id. Of the locales that share an LCID the table's first is named.
std::string collationName(const CollationBytes& c);

// The Windows code page of varchar data under `c`: 936, 1255, ...; kUtf8CodePage for UTF-8.
int codePageOf(const CollationBytes& c);

}  // namespace wire
