// Converting a value from one SQL Server type to another, as CAST, assignment to a column and
// implicit conversion do. Values are in their SQLite form (see types::Family); failures throw
// SqlError with SQL Server's message (245, 8114, 8115, 8152 + 3621, 241, ...).
#pragma once

#include <cstdint>
#include <string>

#include "sql/ast.h"

namespace engine {

// A value as SQLite holds it.
struct Cell {
  enum class Kind : uint8_t { Null, Int, Real, Text, Blob } kind = Kind::Null;
  int64_t i = 0;
  double d = 0;
  std::string s;  // Text (UTF-8) and Blob

  static Cell null() { return {}; }
  static Cell integer(int64_t v) {
    Cell c;
    c.kind = Kind::Int;
    c.i = v;
    return c;
  }
  static Cell real(double v) {
    Cell c;
    c.kind = Kind::Real;
    c.d = v;
    return c;
  }
  static Cell string(std::string v) {
    Cell c;
    c.kind = Kind::Text;
    c.s = std::move(v);
    return c;
  }
  static Cell blob(std::string v) {
    Cell c;
    c.kind = Kind::Blob;
    c.s = std::move(v);
    return c;
  }
};

enum class ConvertMode : uint8_t {
  Cast,      // CAST/CONVERT: strings truncate; a too-short char target for an int gives "*"
  Assign,    // into a column: a string longer than the column fails with 8152
  Implicit,  // an operand converted for an operator or comparison
  Try,       // TRY_CAST/TRY_CONVERT: as Cast, but a value that does not convert gives NULL
};

// `from` is the static type of `value` (for messages and the "*" rule); `style` is CONVERT's.
Cell convert(const Cell& value, const tsql::DataType& from, const tsql::DataType& to,
             ConvertMode mode, int style = 0);

// Into a variable or a parameter: as CAST (strings and binaries cut silently), except that a
// sql_variant goes only into a sql_variant unless converted explicitly (257).
Cell convertToVariable(const Cell& value, const tsql::DataType& from, const tsql::DataType& to);
// Whether a value of `from` may become `to` so, as far as xml is concerned: into xml from the
// string and binary types, out of it only to them and only by CAST/CONVERT (529, 206, 257).
void checkXmlConversion(const tsql::DataType& from, const tsql::DataType& to, ConvertMode mode);

// The text form of a value of type `from`, as PRINT and conversion to varchar(max) give it.
std::string toText(const Cell& value, const tsql::DataType& from, int style = 0);

}  // namespace engine
