// One value in its column's wire format, as ROW and RETURNVALUE write it (MS-TDS 2.2.7.19,
// 2.2.5.5). Kept apart from the TYPE_INFO: the column's format says which form, this file
// writes the value in it.
//
// The engine hands each value in the representation of its column's type; a value of another
// kind is converted where SQL Server would convert it implicitly (an integer into a float
// column, a number into a string column). A value that does not fit its column (an integer
// past a smallint's range, text that is no number in an int column) is an EncodeError carrying
// SQL Server's message number.
#pragma once

#include <stdexcept>
#include <string>

#include "common/value.h"
#include "tds/byte_writer.h"
#include "tds/column_format.h"
#include "tds/text_codec.h"

namespace tds {

struct EncodeError : std::runtime_error {
  EncodeError(int number, const std::string& text) : std::runtime_error(text), number(number) {}
  int number;  // 8115 arithmetic overflow, 245/241 conversion failed
};

// `codePage` converts varchar/char values (code page 936 for the server's collation). May
// throw EncodeError after appending part of the value.
void encodeValue(const ColumnFormat& format, const wire::Value& value, CodePage& codePage, Bytes& out);

// The text of a DateTime value (days since 1900-01-01, 100-ns ticks) as a type's: "yyyy-mm-dd
// hh:mi:ss.mmm" for datetime and smalldatetime, "yyyy-mm-dd" for date, "hh:mi:ss[.fffffff]"
// for time and "yyyy-mm-dd hh:mi:ss[.fffffff]" for datetime2 with `scale` digits, and " +hh:mm"
// after it for datetimeoffset: what goes in an nvarchar column before TDS 7.3.
std::string formatDateTime(const wire::Value& v, wire::TypeId type = wire::TypeId::DateTime, int scale = 3);

}  // namespace tds
