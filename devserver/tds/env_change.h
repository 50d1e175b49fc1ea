// ENVCHANGE (MS-TDS 2.2.7.9): database, language, packet size, collation and transaction
// changes the client must follow.
#pragma once

#include <cstdint>
#include <string_view>

#include "tds/byte_writer.h"
#include "tds/collation.h"

namespace tds {

// ENVCHANGE types (2.2.7.9).
inline constexpr uint8_t kEnvDatabase = 1;
inline constexpr uint8_t kEnvLanguage = 2;
inline constexpr uint8_t kEnvPacketSize = 4;
inline constexpr uint8_t kEnvSqlCollation = 7;
inline constexpr uint8_t kEnvBeginTransaction = 8;
inline constexpr uint8_t kEnvCommitTransaction = 9;
inline constexpr uint8_t kEnvRollbackTransaction = 10;
inline constexpr uint8_t kEnvResetConnection = 18;

// Types 1, 2 and 4: new and old value as B_VARCHAR.
void encodeEnvChangeText(uint8_t type, std::string_view newValue, std::string_view oldValue, Bytes& out);
// Type 7: the new collation as a 5-byte B_VARBYTE, no old value.
void encodeEnvChangeCollation(const CollationBytes& collation, Bytes& out);
// Type 8: the new 8-byte transaction descriptor, no old value.
void encodeEnvChangeBeginTransaction(uint64_t descriptor, Bytes& out);
// Types 9 and 10: no new value, the ended transaction's descriptor as old value.
void encodeEnvChangeEndTransaction(uint8_t type, uint64_t oldDescriptor, Bytes& out);
// The connection was reset (sp_reset_connection, or the RESETCONNECTION bits): no values.
void encodeEnvChangeResetConnection(Bytes& out);

}  // namespace tds
