// How each result column goes on the wire: the TYPE_INFO chosen once per result set from the
// engine's column type and the negotiated TDS version.
//
// A nullable column goes out in its N type; a NOT NULL integer, bit, float, money or datetime
// column in the type's fixed-length form, which has no room for a NULL. (max) types are
// PLP from TDS 7.2 on and text/ntext/image before; date, time, datetime2 and datetimeoffset
// need 7.3 and are nvarchar before, as SQL Server sends them to older clients; sql_variant
// needs 7.1 and is nvarchar(4000) of its value's text before. varchar and
// char are in the code page of their collation: 936 under the server's Chinese_PRC_CI_AS.
#pragma once

#include <vector>

#include "common/value.h"
#include "tds/data_type.h"
#include "tds/protocol.h"

namespace tds {

struct ColumnFormat {
  TypeInfo wire;
  // char(n) / nchar(n) / binary(n): values are padded to the full length.
  bool padded = false;
  // text / ntext / image: values carry a text pointer (2.2.7.19, TEXTPTR).
  bool legacyLob = false;
  // date, time, datetime2 and datetimeoffset before 7.3: nvarchar holding the value's text as
  // this type at this scale (formatDateTime); Int for any other column.
  wire::TypeId textOf = wire::TypeId::Int;
  uint8_t textScale = 0;
  // sql_variant: the version its values' base types are written for (date and time bases are
  // nvarchar before 7.3).
  TdsVersion variantVersion = TdsVersion::V7_4;
};

ColumnFormat formatOf(const wire::ColumnInfo& column, TdsVersion version);
std::vector<ColumnFormat> formatsOf(const std::vector<wire::ColumnInfo>& columns, TdsVersion version);

}  // namespace tds
