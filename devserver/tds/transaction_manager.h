// Transaction manager request (MS-TDS 2.2.6.9): begin, commit, rollback and save as pytds sends
// them by default, and FreeTDS ODBC with autocommit off.
//
// Distributed-transaction requests decode as Other so the caller can refuse them.
#pragma once

#include <cstdint>
#include <string>

#include "tds/all_headers.h"
#include "tds/protocol.h"

namespace tds {

// RequestType values (2.2.6.9).
inline constexpr uint16_t kTmBeginXact = 5;
inline constexpr uint16_t kTmCommitXact = 7;
inline constexpr uint16_t kTmRollbackXact = 8;
inline constexpr uint16_t kTmSaveXact = 9;
// Commit/rollback Flags: fBeginXact, start a new transaction right away.
inline constexpr uint8_t kTmFlagBeginXact = 0x01;

struct TransactionRequest {
  enum class Kind { Begin, Commit, Rollback, Save, Other } kind = Kind::Other;
  uint16_t requestType = 0;
  AllHeaders headers;
  uint8_t isolationLevel = 0;   // Begin, or the new transaction of commit/rollback
  std::string name;             // UTF-8; of a rollback: the savepoint to go back to, if any
  bool beginNew = false;        // commit/rollback with fBeginXact
  std::string newName;
};

Decoded<TransactionRequest> decodeTransactionRequest(ByteSpan payload, TdsVersion version);

}  // namespace tds
