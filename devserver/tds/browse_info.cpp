// Writes TABNAME and COLINFO; see browse_info.h.

#include "tds/browse_info.h"

#include "tds/token_text.h"

namespace tds {
namespace {

// A token whose USHORT length is patched once its body is written.
std::size_t openToken(Bytes& out, TokenType type) {
  putU8(out, static_cast<uint8_t>(type));
  putU16(out, 0);
  return out.size();
}

void closeToken(Bytes& out, std::size_t bodyAt) {
  const std::size_t length = out.size() - bodyAt;
  out[bodyAt - 2] = static_cast<uint8_t>(length & 0xFF);
  out[bodyAt - 1] = static_cast<uint8_t>(length >> 8);
}

}  // namespace

void encodeBrowseInfo(const wire::BrowseInfo& info, TdsVersion version, Bytes& out) {
  std::size_t at = openToken(out, TokenType::TabName);
  for (const std::string& table : info.tables) {
    if (isAtLeast(version, TdsVersion::V7_1)) putU8(out, 1);
    putUsVarchar(out, table);
  }
  closeToken(out, at);
  at = openToken(out, TokenType::ColInfo);
  for (std::size_t i = 0; i < info.columns.size(); ++i) {
    const wire::BrowseColumn& c = info.columns[i];
    uint8_t status = (c.expression ? kColInfoExpression : 0) | (c.key ? kColInfoKey : 0) |
                     (c.hidden ? kColInfoHidden : 0) | (c.realName.empty() ? 0 : kColInfoDifferentName);
    putU8(out, static_cast<uint8_t>(i + 1));
    putU8(out, static_cast<uint8_t>(c.table));
    putU8(out, status);
    if (!c.realName.empty()) putBVarchar(out, c.realName);
  }
  closeToken(out, at);
}

}  // namespace tds
