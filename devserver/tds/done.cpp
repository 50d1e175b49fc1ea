// Writes DONE, DONEPROC, DONEINPROC and RETURNSTATUS; see done.h.

#include "tds/done.h"

namespace tds {

void encodeDone(const DoneToken& d, TdsVersion version, Bytes& out) {
  putU8(out, static_cast<uint8_t>(d.kind));
  putU16(out, d.status);
  putU16(out, d.currentCommand);
  putLe(out, d.rowCount, rowCountWidth(version));
}

void encodeReturnStatus(int32_t value, Bytes& out) {
  putU8(out, static_cast<uint8_t>(TokenType::ReturnStatus));
  putU32(out, static_cast<uint32_t>(value));
}

}  // namespace tds
