// sql_variant values as the engine keeps them: each value carries its base type (int,
// varchar(7), decimal(10,2), datetime2(3), ...) and is compared across base types by the
// family order SQL Server documents, within a family by value.
//
// In SQLite a sql_variant is TEXT: the base type as T-SQL spells it, a colon, then the value
// in its base type's own SQLite form written out as text:
//
//   int:16909060              decimal(10,2):12765.76      float:-49586.345000000001
//   varchar(7):test123        nvarchar(20,13632521):abc   varbinary(3):666F6F
//   datetime:2003-04-21 17:50:03.000                      datetime2(3):2001-01-01 10:00:00.1230000
//
// Strings and binaries give their declared length (the base type's MaxLength), a string of
// another collation than the server's its packed collation (wire::packCollation) after the
// length; floats are written with 17 significant digits (exact), binaries as hexadecimal,
// dates and times, decimals and GUIDs as their own stored text. The collation registered here
// (kCollation) orders and compares these texts as SQL Server orders sql_variant values.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/values/conversion.h"

struct sqlite3;

namespace engine::variant {

inline constexpr const char* kCollation = "tsql_variant";

struct Decoded {
  tsql::DataType base;
  Cell value;  // in the base type's SQLite form
};

// A value of type `from` as a sql_variant (206 for a type a variant cannot hold: text, ntext,
// image, the (max) types, timestamp). A variant stays as it is.
Cell from(const Cell& value, const tsql::DataType& from);

// The stored text's base type and value; nullopt for text that is no sql_variant.
std::optional<Decoded> decode(std::string_view stored);

// The stored text of `value`, already of type `base`.
std::string encode(const tsql::DataType& base, const Cell& value);

// <0, 0, >0 as stored sql_variant `a` sorts before, equal to, after `b`.
int compare(std::string_view a, std::string_view b);

// SQL_VARIANT_PROPERTY(v, property): BaseType, Precision, Scale, TotalBytes, Collation or
// MaxLength (any case), itself a sql_variant; NULL for another property or a NULL value.
Cell property(const Cell& value, std::string_view property);

void registerCollation(sqlite3* db);

}  // namespace engine::variant
