// Decodes LOGIN7, unscrambling the password; see login7.h. Checking the login is the
// server's.

#include "tds/login7.h"

#include "tds/text_codec.h"

namespace tds {

namespace {

// A LOGIN7 larger than this is not a login: all its fields together fit in far less.
constexpr uint32_t kMaxLogin7Length = 1 << 20;
// 2.2.6.4: cbSSPI 0xFFFF means "see cbSSPILong".
constexpr uint16_t kSspiUseLong = 0xFFFF;

uint8_t unscrambleByte(uint8_t b) {
  b ^= 0xA5;
  return static_cast<uint8_t>((b << 4) | (b >> 4));
}

}  // namespace

std::string unscramblePassword(ByteSpan scrambled) {
  Bytes plain(scrambled.size());
  for (std::size_t i = 0; i < scrambled.size(); ++i) plain[i] = unscrambleByte(scrambled[i]);
  return wire::utf::fromUtf16le(plain.data(), plain.size());
}

Bytes scramblePassword(std::string_view utf8) {
  Bytes out;
  wire::utf::appendUtf16le(utf8, out);
  for (auto& b : out) b = static_cast<uint8_t>(((b << 4) | (b >> 4)) ^ 0xA5);
  return out;
}

Decoded<Login7> decodeLogin7(ByteSpan payload) {
  ByteReader head(payload);
  uint32_t length = head.u32();
  uint32_t version = head.u32();
  if (head.short_()) return Decoded<Login7>::more(head.missing());
  const std::size_t fixed = version >= 0x72000000 ? kLogin7FixedSize72 : kLogin7FixedSize70;
  if (length < fixed) return Decoded<Login7>::fail("LOGIN7 length smaller than its fixed part");
  if (length > kMaxLogin7Length) return Decoded<Login7>::fail("LOGIN7 length too large");
  if (payload.size() < length) return Decoded<Login7>::more(length - payload.size());
  ByteSpan record = payload.first(length);

  ByteReader r(record);
  Login7 l;
  r.skip(4);
  l.tdsVersion = r.u32();
  l.packetSize = r.u32();
  l.clientProgVersion = r.u32();
  l.clientPid = r.u32();
  l.connectionId = r.u32();
  l.optionFlags1 = r.u8();
  l.optionFlags2 = r.u8();
  l.typeFlags = r.u8();
  l.optionFlags3 = r.u8();
  l.clientTimeZone = static_cast<int32_t>(r.u32());
  l.clientLcid = r.u32();

  std::string error;
  // An (offset, character count) pair naming a UTF-16LE string inside the record.
  auto text = [&](ByteSpan* raw = nullptr) {
    uint16_t offset = r.u16();
    uint16_t chars = r.u16();
    if (chars == 0 || !error.empty()) return std::string();
    std::size_t end = static_cast<std::size_t>(offset) + 2u * chars;
    if (end > record.size()) {
      error = "LOGIN7 field outside the record";
      return std::string();
    }
    ByteSpan bytes = record.subspan(offset, 2u * chars);
    if (raw) *raw = bytes;
    return wire::utf::fromUtf16le(bytes.data(), bytes.size());
  };

  l.hostName = text();
  l.userName = text();
  ByteSpan scrambled;
  {
    uint16_t offset = r.u16();
    uint16_t chars = r.u16();
    std::size_t end = static_cast<std::size_t>(offset) + 2u * chars;
    if (chars != 0 && end > record.size()) error = "LOGIN7 field outside the record";
    else if (chars != 0) scrambled = record.subspan(offset, 2u * chars);
  }
  l.appName = text();
  l.serverName = text();
  uint16_t extensionOffset = r.u16();
  uint16_t extensionLength = r.u16();
  l.clientInterfaceName = text();
  l.language = text();
  l.database = text();
  r.skip(6);  // ClientID
  uint16_t sspiOffset = r.u16();
  uint16_t sspiLength = r.u16();
  l.attachDbFile = text();
  uint32_t sspiLong = 0;
  if (fixed == kLogin7FixedSize72) {
    text();  // ChangePassword: never honoured
    sspiLong = r.u32();
  }
  if (r.short_()) return Decoded<Login7>::fail("LOGIN7 fixed part truncated");
  if (!error.empty()) return Decoded<Login7>::fail(error);

  std::size_t sspiBytes = sspiLength == kSspiUseLong ? sspiLong : sspiLength;
  if (sspiBytes != 0) {
    if (static_cast<std::size_t>(sspiOffset) + sspiBytes > record.size())
      return Decoded<Login7>::fail("LOGIN7 SSPI data outside the record");
    l.sspi = true;
  }

  if ((l.optionFlags3 & kLogin7FlagExtension) && extensionLength >= 4) {
    if (static_cast<std::size_t>(extensionOffset) + 4 > record.size())
      return Decoded<Login7>::fail("LOGIN7 extension outside the record");
    uint32_t featureOffset = ByteReader(record.subspan(extensionOffset, 4)).u32();
    if (featureOffset >= record.size())
      return Decoded<Login7>::fail("LOGIN7 FeatureExt outside the record");
    ByteReader f(record.subspan(featureOffset));
    while (true) {
      uint8_t id = f.u8();
      if (f.short_()) return Decoded<Login7>::fail("LOGIN7 FeatureExt without terminator");
      if (id == kFeatureExtTerminator) break;
      uint32_t len = f.u32();
      f.skip(len);
      if (f.short_()) return Decoded<Login7>::fail("LOGIN7 FeatureExt data outside the record");
    }
  }

  l.password = unscramblePassword(scrambled);
  return Decoded<Login7>::success(std::move(l), length);
}

}  // namespace tds
