// Writes one ROW, each value in its column's wire format; see row.h. The values are
// encode_value.cpp's.

#include "tds/row.h"

#include "tds/protocol.h"

namespace tds {

void encodeRow(const std::vector<ColumnFormat>& formats, const wire::Row& row, CodePage& cp, Bytes& out,
               const std::vector<CodePage*>& columnPages) {
  std::size_t start = out.size();
  try {
    putU8(out, static_cast<uint8_t>(TokenType::Row));
    static const wire::Value kNull;
    for (std::size_t i = 0; i < formats.size(); ++i) {
      CodePage& page = i < columnPages.size() && columnPages[i] ? *columnPages[i] : cp;
      encodeValue(formats[i], i < row.size() ? row[i] : kNull, page, out);
    }
  } catch (...) {
    out.resize(start);
    throw;
  }
}

}  // namespace tds
