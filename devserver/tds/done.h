// DONE, DONEPROC and DONEINPROC (MS-TDS 2.2.7.6-8): the end of a statement, a procedure or a
// whole response; and RETURNSTATUS (2.2.7.18), a procedure's return value.
#pragma once

#include <cstdint>

#include "tds/byte_writer.h"
#include "tds/protocol.h"

namespace tds {

// Status bits (2.2.7.6).
inline constexpr uint16_t kDoneFinal = 0x0000;
inline constexpr uint16_t kDoneMore = 0x0001;
inline constexpr uint16_t kDoneError = 0x0002;
inline constexpr uint16_t kDoneInTransaction = 0x0004;
inline constexpr uint16_t kDoneCount = 0x0010;
inline constexpr uint16_t kDoneAttention = 0x0020;
inline constexpr uint16_t kDoneServerError = 0x0100;

struct DoneToken {
  TokenType kind = TokenType::Done;   // Done, DoneProc or DoneInProc
  uint16_t status = kDoneFinal;
  uint16_t currentCommand = 0;
  uint64_t rowCount = 0;              // meaningful with kDoneCount
};

// RowCount is 8 bytes from TDS 7.2 on, 4 before.
void encodeDone(const DoneToken& done, TdsVersion version, Bytes& out);
void encodeReturnStatus(int32_t value, Bytes& out);

}  // namespace tds
