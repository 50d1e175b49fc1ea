// ORDER; see order.h.

#include "tds/order.h"

#include <algorithm>
#include <cstdint>

#include "tds/protocol.h"

namespace tds {

void encodeOrder(const std::vector<wire::ColumnInfo>& columns, Bytes& out) {
  std::vector<std::pair<int, uint16_t>> keys;  // orderPosition, column number
  for (size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].orderPosition > 0) keys.emplace_back(columns[i].orderPosition, static_cast<uint16_t>(i + 1));
  }
  if (keys.empty()) return;
  std::sort(keys.begin(), keys.end());
  putU8(out, static_cast<uint8_t>(TokenType::Order));
  putU16(out, static_cast<uint16_t>(keys.size() * 2));
  for (const auto& key : keys) putU16(out, key.second);
}

}  // namespace tds
