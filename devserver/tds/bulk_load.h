// Decoding a BULK LOAD message (MS-TDS 2.2.6.1, packet type 7): the COLMETADATA token that
// describes the columns, then one ROW token for each row, then DONE. What bcp sends after its
// INSERT BULK statement. After WRITETEXT BULK the message holds one value instead.
//
// Text, ntext and image columns carry a table name in COLMETADATA (one US_VARCHAR, as FreeTDS
// and the drivers send it) and a text pointer before each value; the pointer means nothing on
// the way in and is skipped. A token other than ROW or DONE, or a value its column's type does
// not allow, is an error.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/value.h"
#include "tds/byte_reader.h"
#include "tds/data_type.h"
#include "tds/decode_result.h"
#include "tds/decode_value.h"
#include "tds/protocol.h"

namespace tds {

struct BulkLoadColumn {
  std::string name;
  TypeInfo type;
};

struct BulkLoad {
  std::vector<BulkLoadColumn> columns;
  std::vector<std::vector<wire::Value>> rows;
};

// Character data is read in the code page of its column's collation. `described`, when given,
// sees the columns once they are read and before their rows are: it may set the collation
// that a column's bytes are really in.
Decoded<BulkLoad> decodeBulkLoad(ByteSpan payload, TdsVersion version, CodePages& codePages,
                                 const std::function<void(std::vector<BulkLoadColumn>&)>& described = {});

// The BULK LOAD message after WRITETEXT BULK: the value's length (a little-endian DWORD), then
// its bytes as the client has them. Error when the length is not what follows.
Decoded<std::string> decodeTextLoad(ByteSpan payload);

}  // namespace tds
