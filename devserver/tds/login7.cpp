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

// The fields from TDSVersion to ClientLCID, after Length.
void readFixedFields(ByteReader& r, Login7& l) {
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
}

// Reads the offset table's (offset, character count) pairs and the UTF-16LE strings they name
// inside the record. The first pair that points outside the record is kept as the error.
class FieldReader {
 public:
  FieldReader(ByteReader& r, ByteSpan record) : r_(r), record_(record) {}

  ByteSpan bytes() {
    uint16_t offset = r_.u16();
    uint16_t chars = r_.u16();
    if (chars == 0 || !error_.empty()) return {};
    std::size_t end = static_cast<std::size_t>(offset) + 2u * chars;
    if (end > record_.size()) {
      error_ = "LOGIN7 field outside the record";
      return {};
    }
    return record_.subspan(offset, 2u * chars);
  }
  std::string text() {
    ByteSpan raw = bytes();
    return wire::utf::fromUtf16le(raw.data(), raw.size());
  }
  const std::string& error() const { return error_; }

 private:
  ByteReader& r_;
  ByteSpan record_;
  std::string error_;
};

// What the offset table says of the parts that are not strings.
struct Blocks {
  ByteSpan scrambledPassword;
  uint16_t extensionOffset = 0, extensionLength = 0;
  uint16_t sspiOffset = 0, sspiLength = 0;
  uint32_t sspiLong = 0;  // 7.2+
};

// The offset table, from ibHostName on: the strings go into `l`, the rest into the result.
Blocks readOffsetTable(FieldReader& fields, ByteReader& r, bool has72Fields, Login7& l) {
  Blocks b;
  l.hostName = fields.text();
  l.userName = fields.text();
  b.scrambledPassword = fields.bytes();
  l.appName = fields.text();
  l.serverName = fields.text();
  b.extensionOffset = r.u16();
  b.extensionLength = r.u16();
  l.clientInterfaceName = fields.text();
  l.language = fields.text();
  l.database = fields.text();
  r.skip(6);  // ClientID
  b.sspiOffset = r.u16();
  b.sspiLength = r.u16();
  l.attachDbFile = fields.text();
  if (has72Fields) {
    fields.text();  // ChangePassword: never honoured
    b.sspiLong = r.u32();
  }
  return b;
}

// The SSPI blob must lie inside the record; it is only noted, never read. nullptr when it does.
const char* checkSspi(ByteSpan record, const Blocks& b, Login7& l) {
  std::size_t sspiBytes = b.sspiLength == kSspiUseLong ? b.sspiLong : b.sspiLength;
  if (sspiBytes == 0) return nullptr;
  if (static_cast<std::size_t>(b.sspiOffset) + sspiBytes > record.size()) return "LOGIN7 SSPI data outside the record";
  l.sspi = true;
  return nullptr;
}

// The FeatureExt block is walked to its terminator within the record and skipped: no feature
// is acknowledged. nullptr when it is well formed or absent.
const char* checkFeatureExt(ByteSpan record, const Blocks& b, uint8_t optionFlags3) {
  if (!(optionFlags3 & kLogin7FlagExtension) || b.extensionLength < 4) return nullptr;
  if (static_cast<std::size_t>(b.extensionOffset) + 4 > record.size()) return "LOGIN7 extension outside the record";
  uint32_t featureOffset = ByteReader(record.subspan(b.extensionOffset, 4)).u32();
  if (featureOffset >= record.size()) return "LOGIN7 FeatureExt outside the record";
  ByteReader f(record.subspan(featureOffset));
  while (true) {
    uint8_t id = f.u8();
    if (f.short_()) return "LOGIN7 FeatureExt without terminator";
    if (id == kFeatureExtTerminator) return nullptr;
    uint32_t len = f.u32();
    f.skip(len);
    if (f.short_()) return "LOGIN7 FeatureExt data outside the record";
  }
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
  readFixedFields(r, l);
  FieldReader fields(r, record);
  const Blocks blocks = readOffsetTable(fields, r, fixed == kLogin7FixedSize72, l);
  if (r.short_()) return Decoded<Login7>::fail("LOGIN7 fixed part truncated");
  if (!fields.error().empty()) return Decoded<Login7>::fail(fields.error());
  if (const char* error = checkSspi(record, blocks, l)) return Decoded<Login7>::fail(error);
  if (const char* error = checkFeatureExt(record, blocks, l.optionFlags3)) return Decoded<Login7>::fail(error);

  l.password = unscramblePassword(blocks.scrambledPassword);
  return Decoded<Login7>::success(std::move(l), length);
}

}  // namespace tds
