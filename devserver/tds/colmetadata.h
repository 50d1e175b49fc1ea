// COLMETADATA (MS-TDS 2.2.7.4): the description that starts every result set.
#pragma once

#include <vector>

#include "common/value.h"
#include "tds/byte_writer.h"
#include "tds/column_format.h"

namespace tds {

// Column Flags (2.2.7.4).
inline constexpr uint16_t kColumnNullable = 0x0001;
// usUpdateable 2, as SQL Server marks a cursor's column of a table: drivers take it for one
// they may send in a positioned update.
inline constexpr uint16_t kColumnUpdatable = 0x0008;
inline constexpr uint16_t kColumnIdentity = 0x0010;

// `formats` are formatsOf(columns, version); both have the same length.
void encodeColMetadata(const std::vector<wire::ColumnInfo>& columns,
                       const std::vector<ColumnFormat>& formats, TdsVersion version, Bytes& out);
// The TYPE_INFO part alone, as COLMETADATA and RETURNVALUE write it.
void encodeTypeInfo(const ColumnFormat& format, TdsVersion version, Bytes& out);

}  // namespace tds
