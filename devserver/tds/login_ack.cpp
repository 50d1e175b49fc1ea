// Writes LOGINACK; see login_ack.h.

#include "tds/login_ack.h"

#include "tds/token_text.h"

namespace tds {

void encodeLoginAck(TdsVersion version, std::string_view progName,
                    const std::array<uint8_t, 4>& progVersion, Bytes& out) {
  putU8(out, static_cast<uint8_t>(TokenType::LoginAck));
  std::size_t lengthAt = out.size();
  putU16(out, 0);
  putU8(out, kLoginAckInterfaceTsql);
  putU32be(out, static_cast<uint32_t>(version));
  putBVarchar(out, progName);
  for (uint8_t b : progVersion) putU8(out, b);
  patchU16(out, lengthAt, static_cast<uint16_t>(out.size() - lengthAt - 2));
}

}  // namespace tds
