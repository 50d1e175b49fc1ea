// The 5-byte collation and the code page it implies; see collation.h. Sorting and
// comparing by a collation are the engine's.

#include "tds/collation.h"

namespace tds {

const char* codePageOf(const CollationBytes& c) {
  uint32_t info = c[0] | (c[1] << 8) | (c[2] << 16) | (static_cast<uint32_t>(c[3]) << 24);
  uint8_t sortId = c[4];
  if (info & kCollationUtf8) return "UTF-8";
  if (sortId != 0) {
    // SQL collations: the sort id names the code page (the common ones; the rest are 1252).
    if (sortId >= 30 && sortId <= 34) return "CP437";
    if ((sortId >= 40 && sortId <= 44) || sortId == 49 || (sortId >= 55 && sortId <= 61)) return "CP850";
    if (sortId >= 80 && sortId <= 82) return "CP1250";
    if (sortId >= 105 && sortId <= 106) return "CP1251";
    return "CP1252";
  }
  switch (info & 0xFFFF) {
    case 0x0804:
    case 0x1004:
      return "CP936";
    case 0x0404:
    case 0x0C04:
    case 0x1404:
      return "CP950";
    case 0x0411:
      return "CP932";
    case 0x0412:
      return "CP949";
    default:
      return "CP1252";
  }
}

}  // namespace tds
