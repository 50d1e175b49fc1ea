// Writes ERROR and INFO tokens; see error_info.h. The messages themselves come from
// the engine's table.

#include "tds/error_info.h"

#include "tds/token_text.h"

namespace tds {

namespace {
constexpr std::size_t kMaxMessageUnits = 4000;
}

void encodeMessage(const wire::Message& m, std::string_view serverName, TdsVersion version,
                   Bytes& out) {
  TokenType type = m.severity <= kMaxInfoSeverity ? TokenType::Info : TokenType::Error;
  putU8(out, static_cast<uint8_t>(type));
  std::size_t lengthAt = out.size();
  putU16(out, 0);
  putU32(out, static_cast<uint32_t>(m.number));
  putU8(out, static_cast<uint8_t>(m.state));
  putU8(out, static_cast<uint8_t>(m.severity));
  putUsVarchar(out, m.text, kMaxMessageUnits);
  putBVarchar(out, serverName);
  putBVarchar(out, m.procName);
  putLe(out, static_cast<uint32_t>(m.line), lineNumberWidth(version));
  patchU16(out, lengthAt, static_cast<uint16_t>(out.size() - lengthAt - 2));
}

}  // namespace tds
