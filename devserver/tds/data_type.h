// Data types on the wire (MS-TDS 2.2.5.4) and the TYPE_INFO that describes them (2.2.5.6).
//
// Shared by the decoder of RPC parameters and the encoders of COLMETADATA and ROW.
#pragma once

#include <cstdint>

#include "tds/collation.h"

namespace tds {

enum class WireType : uint8_t {
  // Fixed-length (2.2.5.4.1): no TYPE_INFO body, never NULL, except NULLTYPE, which has no
  // bytes and is always NULL (a client's untyped NULL argument).
  Null = 0x1F,
  Int1 = 0x30,
  Bit = 0x32,
  Int2 = 0x34,
  Int4 = 0x38,
  DateTim4 = 0x3A,
  Flt4 = 0x3B,
  Money = 0x3C,
  DateTime = 0x3D,
  Flt8 = 0x3E,
  Money4 = 0x7A,
  Int8 = 0x7F,
  // Variable-length with a 1-byte length (2.2.5.4.2).
  Guid = 0x24,
  IntN = 0x26,
  BitN = 0x68,
  DecimalN = 0x6A,
  NumericN = 0x6C,
  FltN = 0x6D,
  MoneyN = 0x6E,
  DateTimN = 0x6F,
  DateN = 0x28,
  TimeN = 0x29,
  DateTime2N = 0x2A,
  DateTimeOffsetN = 0x2B,
  // Variable-length with a 2-byte length, or PLP when the max length is 0xFFFF (2.2.5.4.3).
  BigVarBin = 0xA5,
  BigVarChr = 0xA7,
  BigBinary = 0xAD,
  BigChar = 0xAF,
  NVarChar = 0xE7,
  NChar = 0xEF,
  // Variable-length with a 4-byte length (2.2.5.4.3). SSVARIANTTYPE's value is the base type's
  // byte, the count of property bytes, the properties and the value (2.2.5.5.4).
  Image = 0x22,
  Text = 0x23,
  NText = 0x63,
  Variant = 0x62,
  // xml (2.2.5.4.3, XMLTYPE): no length in its TYPE_INFO, always PLP UTF-16LE, from 7.2 on.
  Xml = 0xF1,
};

// Max length 0xFFFF of a USHORT-length type: the value is PLP, i.e. a (max) type (2.2.5.2.3).
inline constexpr uint16_t kPlpMaxLength = 0xFFFF;
// PLP total lengths (2.2.5.2.3).
inline constexpr uint64_t kPlpNull = 0xFFFFFFFFFFFFFFFFull;
inline constexpr uint64_t kPlpUnknownLength = 0xFFFFFFFFFFFFFFFEull;
// NULL of a USHORT-length value (2.2.5.4.3, CHARBIN_NULL).
inline constexpr uint16_t kUShortNull = 0xFFFF;
// NULL of a LONG-length value in RPC parameters.
inline constexpr uint32_t kLongNull = 0xFFFFFFFF;
// Days from 0001-01-01 (DATEN epoch) to 1900-01-01 (DATETIME epoch).
inline constexpr int64_t kDaysFrom0001To1900 = 693595;
// DATETIME's time unit: 1/300 second.
inline constexpr int64_t kDateTimeTicksPerSecond = 300;

struct TypeInfo {
  WireType type = WireType::IntN;
  uint32_t maxLength = 0;   // bytes: N-type size, USHORT/LONG max length; 0xFFFF = PLP
  uint8_t precision = 0;    // DECIMALN/NUMERICN
  uint8_t scale = 0;        // DECIMALN/NUMERICN, TIMEN/DATETIME2N/DATETIMEOFFSETN
  bool hasCollation = false;
  CollationBytes collation{};
  bool plp() const;
};

}  // namespace tds
