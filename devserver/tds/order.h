// ORDER (MS-TDS 2.2.7.17): which result columns the rows are sorted by, sent between
// COLMETADATA and the first ROW when the query's ORDER BY names select-list columns.
#pragma once

#include <vector>

#include "common/value.h"
#include "tds/byte_writer.h"

namespace tds {

// The columns' 1-based numbers in the order of their orderPosition; nothing when no column
// has one.
void encodeOrder(const std::vector<wire::ColumnInfo>& columns, Bytes& out);

}  // namespace tds
