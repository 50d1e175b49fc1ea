// The values and result-column descriptions that pass between the engine and the wire codec.
//
// The engine decides each result column's SQL Server type once per result set; every value of
// that column is then in the representation its type calls for (see Value). No wire bytes and
// no engine rules here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/sql_type.h"

namespace wire {

struct ColumnInfo {
  std::string name;   // UTF-8; "" for an unnamed expression
  DataType type;      // length in characters (char families) or bytes (binary); -1 = max
  bool nullable = true;
};

struct Value {
  enum class Kind : uint8_t { Null, Integer, Real, Decimal, Text, Binary, DateTime };
  Kind kind = Kind::Null;
  // Integer: the value. DateTime: days since 1900-01-01 (negative before it).
  int64_t i = 0;
  // Decimal: the unscaled value (value * 10^scale of the column; money and smallmoney use
  // scale 4), below 10^38 in magnitude.
  __int128 unscaled = 0;
  // DateTime: 1/300-second ticks since midnight.
  int64_t ticks = 0;
  double d = 0;       // Real
  std::string s;      // Text: UTF-8 (see common/utf.h); Binary: the bytes
  bool isNull() const { return kind == Kind::Null; }
};

using Row = std::vector<Value>;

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
