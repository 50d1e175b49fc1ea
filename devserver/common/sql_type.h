// SQL Server data types as both the wire codec and the engine name them: the type's identity
// and its declared length, precision and scale. How the engine reasons about them is
// engine/types.h; how they are written on the wire is tds/column_format.h.
#pragma once

#include <cstdint>

namespace wire {

enum class TypeId : uint8_t {
  Bit, TinyInt, SmallInt, Int, BigInt,
  Real, Float, Decimal, Numeric, Money, SmallMoney,
  Char, VarChar, Text, NChar, NVarChar, NText,
  Binary, VarBinary, Image,
  DateTime, SmallDateTime, Date, Time, DateTime2,
  UniqueIdentifier, SysName,
  // Kept in the catalog by number: new types go last.
  DateTimeOffset, Timestamp, SqlVariant,
  Xml,
};

// A declared SQL Server data type. `length` is in the declared unit: characters for the
// char and nchar families, bytes for binary; -1 means (max); 0 means "not given" (the
// parser leaves defaults to the engine, which applies SQL Server's: varchar = varchar(1)
// in a declaration, varchar(30) in CAST/CONVERT).
struct DataType {
  TypeId id = TypeId::Int;
  int length = 0;
  int precision = 0;  // decimal/numeric; 0 = not given (18)
  int scale = 0;      // decimal/numeric; time, datetime2 and datetimeoffset (7 when not written)
  bool precisionGiven = false;
  // The char and nchar families: the collation (wire::packCollation), 0 for the server's. It
  // chooses the code page of char and varchar bytes.
  uint64_t collation = 0;
};

}  // namespace wire
