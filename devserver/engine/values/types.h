// SQL Server data types as the engine reasons about them: families, precedence, defaults, and
// the values the catalog views report (syscolumns xtype, length, prec, scale).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "engine/values/value.h"
#include "sql/ast.h"

namespace engine::types {

using tsql::DataType;
using tsql::TypeId;

// How a value of the type is kept in SQLite: Integer and Real natively, Decimal as canonical
// TEXT in the numeric collation (engine/decimal.h),
// String and Guid as UTF-8 TEXT, Binary as BLOB, DateTime as TEXT "YYYY-MM-DD HH:MM:SS.mmm",
// Variant (sql_variant) as TEXT that names its base type before the value (variant.h).
enum class Family : uint8_t { Integer, Real, Decimal, String, Binary, DateTime, Guid, Variant };

Family family(TypeId id);
bool isString(TypeId id);
bool isUnicode(TypeId id);  // nchar, nvarchar, ntext, sysname
bool isFixed(TypeId id);    // char, nchar, binary: padded to their length
bool isLob(TypeId id);      // text, ntext, image

DataType make(TypeId id, int length = 0, int precision = 0, int scale = 0);

// SQL Server's defaults for an omitted length or precision: in a declaration varchar is
// varchar(1); in CAST/CONVERT it is varchar(30). sysname stays sysname (the catalog needs it).
DataType declared(DataType t);
DataType castTarget(DataType t);

// The type an expression over a stored column of type `t` has (sysname reads as nvarchar(128)).
DataType exprType(DataType t);

// The greatest length a non-max type of the family holds: 8000 bytes, 4000 for Unicode.
int maxLength(TypeId id);

// The type of precedence order wins; for two strings the longer length (or max) is kept.
DataType dominant(const DataType& a, const DataType& b);
int precedence(TypeId id);

// Spelling in messages: "int", "varchar", "numeric", ...
std::string name(TypeId id);

// syscolumns values.
int storedLength(const DataType& t);
int xtype(TypeId id);
int xusertype(TypeId id);
int catalogPrecision(const DataType& t);             // syscolumns.prec
std::optional<int> catalogScale(const DataType& t);  // syscolumns.scale; NULL for non-numeric
int xprec(const DataType& t);
int xscale(const DataType& t);

Value::Kind valueKind(TypeId id);

// For the money types and decimal: the scale the values carry.
int scaleOf(const DataType& t);

// The values an integer type holds, lowest and highest; the 64-bit range for any other type.
std::pair<int64_t, int64_t> integerRange(TypeId id);

}  // namespace engine::types
