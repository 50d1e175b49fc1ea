// Writes ENVCHANGE tokens; see env_change.h. When one is due is the server's decision.

#include "tds/env_change.h"

#include "tds/protocol.h"
#include "tds/token_text.h"

namespace tds {

namespace {

// Writes the token with its USHORT length patched in afterwards.
template <class Body>
void token(Bytes& out, uint8_t type, Body body) {
  putU8(out, static_cast<uint8_t>(TokenType::EnvChange));
  std::size_t lengthAt = out.size();
  putU16(out, 0);
  putU8(out, type);
  body();
  patchU16(out, lengthAt, static_cast<uint16_t>(out.size() - lengthAt - 2));
}

}  // namespace

void encodeEnvChangeText(uint8_t type, std::string_view newValue, std::string_view oldValue, Bytes& out) {
  token(out, type, [&] {
    putBVarchar(out, newValue);
    putBVarchar(out, oldValue);
  });
}

void encodeEnvChangeCollation(const CollationBytes& collation, Bytes& out) {
  token(out, kEnvSqlCollation, [&] {
    putU8(out, static_cast<uint8_t>(collation.size()));
    putBytes(out, collation);
    putU8(out, 0);
  });
}

void encodeEnvChangeBeginTransaction(uint64_t descriptor, Bytes& out) {
  token(out, kEnvBeginTransaction, [&] {
    putU8(out, 8);
    putU64(out, descriptor);
    putU8(out, 0);
  });
}

void encodeEnvChangeEndTransaction(uint8_t type, uint64_t oldDescriptor, Bytes& out) {
  token(out, type, [&] {
    putU8(out, 0);
    putU8(out, 8);
    putU64(out, oldDescriptor);
  });
}

void encodeEnvChangeResetConnection(Bytes& out) {
  token(out, kEnvResetConnection, [&] {
    putU8(out, 0);
    putU8(out, 0);
  });
}

}  // namespace tds
