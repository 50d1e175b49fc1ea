// Text pointers' bytes and the units of text, ntext and image values (text_pointer.h).

#include "engine/values/text_pointer.h"

#include <vector>

#include "common/utf.h"
#include "engine/values/code_page.h"

namespace engine {
namespace {

void put(std::string& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint64_t get(std::string_view in, std::size_t at, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(static_cast<uint8_t>(in[at + i])) << (8 * i);
  return v;
}

}  // namespace

std::string encodeTextPointer(const TextPointer& p) {
  std::string out;
  put(out, static_cast<uint64_t>(p.objectId), 4);
  put(out, static_cast<uint64_t>(p.dbid), 2);
  put(out, static_cast<uint64_t>(p.colid), 2);
  put(out, static_cast<uint64_t>(p.rowid), 8);
  return out;
}

std::optional<TextPointer> decodeTextPointer(std::string_view bytes) {
  if (bytes.size() != kTextPointerBytes) return std::nullopt;
  TextPointer p;
  p.objectId = static_cast<int64_t>(get(bytes, 0, 4));
  p.dbid = static_cast<int64_t>(get(bytes, 4, 2));
  p.colid = static_cast<int>(get(bytes, 6, 2));
  p.rowid = static_cast<int64_t>(get(bytes, 8, 8));
  return p;
}

std::string lobUnits(const Cell& stored, const tsql::DataType& type) {
  if (stored.kind == Cell::Kind::Null) return {};
  switch (type.id) {
    case tsql::TypeId::NText: {
      std::vector<uint8_t> out;
      wire::utf::appendUtf16le(stored.s, out);
      return std::string(out.begin(), out.end());
    }
    case tsql::TypeId::Text: return codepage::toBytes(codepage::of(type), stored.s);
    default: return stored.s;
  }
}

Cell lobFromUnits(std::string units, const tsql::DataType& type) {
  switch (type.id) {
    case tsql::TypeId::NText:
      return Cell::string(wire::utf::fromUtf16le(reinterpret_cast<const uint8_t*>(units.data()), units.size()));
    case tsql::TypeId::Text: return Cell::string(codepage::fromBytes(codepage::of(type), units));
    default: return Cell::blob(std::move(units));
  }
}

}  // namespace engine
