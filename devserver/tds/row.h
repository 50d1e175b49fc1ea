// ROW (MS-TDS 2.2.7.19): one result row, each value in its column's wire format
// (encode_value.h).
//
// A value that does not fit its column is an EncodeError carrying SQL Server's message number;
// nothing of that row has then been appended.
#pragma once

#include <vector>

#include "common/value.h"
#include "tds/byte_writer.h"
#include "tds/column_format.h"
#include "tds/encode_value.h"
#include "tds/text_codec.h"

namespace tds {

// `codePage` converts varchar/char values (code page 936 for the server's collation); a column
// whose entry in `columnPages` is set (one of another collation) converts through that instead.
void encodeRow(const std::vector<ColumnFormat>& formats, const wire::Row& row, CodePage& codePage,
               Bytes& out, const std::vector<CodePage*>& columnPages = {});

}  // namespace tds
