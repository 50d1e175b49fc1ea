// The values and result-column descriptions that pass between the engine and the wire codec.
//
// The engine decides each result column's SQL Server type once per result set; every value of
// that column is then in the representation its type calls for (see Value). No wire bytes and
// no engine rules here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/sql_type.h"

namespace wire {

struct ColumnInfo {
  std::string name;   // UTF-8; "" for an unnamed expression
  // length in characters (char families) or bytes (binary); -1 = max. text, ntext and image:
  // -1 for a column of a table, or the bytes @@TEXTSIZE lets a computed value have.
  DataType type;
  bool nullable = true;
  // Its place among the ORDER BY's keys that name select-list columns (1 the first); 0 when
  // the ORDER BY does not name it. The ORDER token lists the columns by it.
  int orderPosition = 0;
  // COLMETADATA's flags for a server cursor's columns: a column of a table the cursor may
  // change, and a table's IDENTITY column.
  bool updatable = false;
  bool identity = false;
};

struct Value {
  enum class Kind : uint8_t { Null, Integer, Real, Decimal, Text, Binary, DateTime };
  Kind kind = Kind::Null;
  // Integer: the value. DateTime: days since 1900-01-01 (negative before it).
  int64_t i = 0;
  // Decimal: the unscaled value (value * 10^scale of the column; money and smallmoney use
  // scale 4), below 10^38 in magnitude. Text or Binary of a text, ntext or image column read
  // from a table: its 16-byte text pointer, little-endian (0: a pointer of zeros).
  __int128 unscaled = 0;
  // DateTime: 100-nanosecond ticks since midnight (kTicksPerSecond a second); datetime's
  // 1/300 s and every scale of time and datetime2 fit in them exactly or as SQL Server rounds.
  // Text or Binary with a text pointer: the 8-byte text timestamp that follows it.
  int64_t ticks = 0;
  // DateTime of a datetimeoffset: minutes east of UTC; `i` and `ticks` are the local time.
  int16_t offset = 0;
  double d = 0;       // Real
  std::string s;      // Text: UTF-8 (see common/utf.h); Binary: the bytes
  // A value of a sql_variant column: its base type (int, varchar(7), decimal(10,2), ...), the
  // fields above holding the value as that type's column would. Null for every other column.
  std::shared_ptr<const DataType> variantBase;
  bool isNull() const { return kind == Kind::Null; }
};

using Row = std::vector<Value>;

// Browse mode (SELECT ... FOR BROWSE): the tables a result reads and where each of its columns
// comes from, so that a client can build the UPDATE of a row it shows.
struct BrowseColumn {
  int table = 0;          // 1-based position in BrowseInfo::tables; 0 for an expression
  std::string realName;   // its name in the table when the result names it otherwise, else ""
  bool expression = false;
  bool key = false;       // a column of the table's unique key
  bool hidden = false;    // not asked for: added because it is part of the key
};

struct BrowseInfo {
  std::vector<std::string> tables;    // UTF-8, as the query names them
  std::vector<BrowseColumn> columns;  // one per result column, in order
};

inline constexpr int64_t kTicksPerSecond = 10'000'000;
inline constexpr int64_t kTicksPerDay = 86400 * kTicksPerSecond;

// "-12.50" for unscaled -1250 at scale 2: every digit of the scale, no sign for zero.
inline std::string decimalText(__int128 unscaled, int scale) {
  bool negative = unscaled < 0;
  unsigned __int128 m = negative ? 0 - static_cast<unsigned __int128>(unscaled)
                                 : static_cast<unsigned __int128>(unscaled);
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
    m /= 10;
  } while (m != 0);
  while (static_cast<int>(digits.size()) <= scale) digits.insert(digits.begin(), '0');
  if (scale > 0) digits.insert(digits.end() - scale, '.');
  return negative ? "-" + digits : digits;
}

}  // namespace wire
