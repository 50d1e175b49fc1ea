// The string forms tokens use: B_VARCHAR (a character count byte) and US_VARCHAR (a USHORT
// count), both UTF-16LE. Longer text is cut at a character boundary to what the count holds.
#pragma once

#include <string_view>

#include "tds/byte_writer.h"
#include "tds/text_codec.h"

namespace tds {

inline void putBVarchar(Bytes& out, std::string_view utf8) {
  std::string_view fit = wire::utf::prefixUtf16(utf8, 0xFF);
  putU8(out, static_cast<uint8_t>(wire::utf::utf16Length(fit)));
  wire::utf::appendUtf16le(fit, out);
}

inline void putUsVarchar(Bytes& out, std::string_view utf8, std::size_t maxUnits = 0xFFFF) {
  std::string_view fit = wire::utf::prefixUtf16(utf8, maxUnits);
  putU16(out, static_cast<uint16_t>(wire::utf::utf16Length(fit)));
  wire::utf::appendUtf16le(fit, out);
}

}  // namespace tds
