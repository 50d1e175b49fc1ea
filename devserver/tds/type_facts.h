// What the protocol fixes for each wire type (MS-TDS 2.2.5.4, 2.2.5.6), in one table: the
// TYPE_INFO's shape, the width of a value's length, collation, PLP, and the version that
// brought the type. TYPE_INFO's decoder and encoder and the value codec read it, so a type is
// described once.
//
// How a value of a type is written (integers, money, dates, text) stays with the value codec.
#pragma once

#include <cstdint>

#include "tds/data_type.h"
#include "tds/protocol.h"

namespace tds {

// What follows the type byte in a TYPE_INFO.
enum class TypeInfoBody : uint8_t {
  None,                  // fixed-length types and DATEN: the size is fixedSize
  MaxLength,             // the maximum length, lengthWidth bytes wide
  LengthPrecisionScale,  // DECIMALN/NUMERICN: a 1-byte length, precision, scale
  Scale,                 // TIMEN, DATETIME2N, DATETIMEOFFSETN: the length follows from the scale
  XmlInfo,               // XMLTYPE: SCHEMA_PRESENT, and the schema collection's three names if 1
};

struct TypeFacts {
  WireType type;
  uint8_t fixedSize;     // bytes of a value whose TYPE_INFO has no length; 0 otherwise
  uint8_t lengthWidth;   // bytes of a value's length prefix: 0 (fixed), 1, 2 or 4
  TypeInfoBody body;
  uint32_t sizes;        // 1-byte-length types: bit n set when n is a size the type has
  bool collation;        // TYPE_INFO carries a collation (from 7.1 on)
  bool unicode;          // UTF-16LE text; a collated type that is not is in its code page
  bool plp;              // a maximum length of 0xFFFF makes it PLP (from 7.2 on)
  TdsVersion since;      // the first version that has the type
};

// The facts of `type`, or nullptr for a byte that is no type the stand-in knows.
const TypeFacts* findTypeFacts(uint8_t type);
// The facts of a known type.
const TypeFacts& typeFacts(WireType type);

// TIMEN's byte count for a scale (2.2.5.4.2); DATETIME2N adds the date's 3, DATETIMEOFFSETN
// the offset's 2 more.
inline uint8_t timeBytes(uint8_t scale) { return scale <= 2 ? 3 : scale <= 4 ? 4 : 5; }

// Whether `version` has the type at all.
inline bool typeExists(WireType type, TdsVersion version) { return isAtLeast(version, typeFacts(type).since); }

}  // namespace tds
