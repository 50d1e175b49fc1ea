// ROW (MS-TDS 2.2.7.19): one result row, each value in its column's wire format.
//
// The engine hands each value in the representation of its column's type; a value of another
// kind is converted where SQL Server would convert it implicitly (an integer into a float
// column, a number into a string column). A value that does not fit its column (an integer
// past a smallint's range, text that is no number in an int column) is an EncodeError carrying
// SQL Server's message number; nothing of that row has then been appended.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "common/value.h"
#include "tds/byte_writer.h"
#include "tds/column_format.h"
#include "tds/text_codec.h"

namespace tds {

struct EncodeError : std::runtime_error {
  EncodeError(int number, const std::string& text) : std::runtime_error(text), number(number) {}
  int number;  // 8115 arithmetic overflow, 245/241 conversion failed
};

// `codePage` converts varchar/char values (code page 936 for the server's collation).
void encodeRow(const std::vector<ColumnFormat>& formats, const wire::Row& row, CodePage& codePage,
               Bytes& out);
// One value alone, as ROW and RETURNVALUE write it.
void encodeValue(const ColumnFormat& format, const wire::Value& value, CodePage& codePage, Bytes& out);

// "yyyy-mm-dd hh:mi:ss.mmm" of a DateTime value (days since 1900-01-01, 1/300 s ticks).
std::string formatDateTime(int64_t days, int64_t ticks);

}  // namespace tds
