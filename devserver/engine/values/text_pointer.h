// Text pointers: the 16 bytes TEXTPTR returns and text, ntext and image values carry on the
// wire. A pointer names the row's table (database and object id), the column and the row's
// SQLite rowid, so it stays valid while the row lives and names nothing once it is gone. The
// units READTEXT and UPDATETEXT count in are here too: bytes of text (in the column's code
// page) and image, characters of ntext.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/values/conversion.h"
#include "sql/ast.h"

namespace engine {

struct TextPointer {
  int64_t dbid = 0;
  int64_t objectId = 0;
  int colid = 0;
  int64_t rowid = 0;
};

constexpr std::size_t kTextPointerBytes = 16;

// Layout: object id (4 bytes), database id (2), column id (2), rowid (8), all little-endian.
std::string encodeTextPointer(const TextPointer& p);
// nullopt unless `bytes` is 16 bytes long.
std::optional<TextPointer> decodeTextPointer(std::string_view bytes);

// A stored text, ntext or image value as the units its offsets count: bytes in the code page
// of the column's collation, UTF-16LE pairs of bytes, or the bytes themselves; and back.
// `unitBytes` is 2 for ntext.
std::string lobUnits(const Cell& stored, const tsql::DataType& type);
Cell lobFromUnits(std::string units, const tsql::DataType& type);
inline std::size_t lobUnitBytes(tsql::TypeId type) { return type == tsql::TypeId::NText ? 2 : 1; }

}  // namespace engine
