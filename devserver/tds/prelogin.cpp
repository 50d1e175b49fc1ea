// Decodes the client's PRELOGIN and writes the server's answer; see prelogin.h. The TLS
// handshake that may follow is not here.

#include "tds/prelogin.h"

#include <algorithm>
#include <vector>

namespace tds {

namespace {

struct OptionEntry {
  uint8_t token;
  uint16_t offset;
  uint16_t length;
};

}  // namespace

Decoded<PreLogin> decodePreLogin(ByteSpan payload) {
  ByteReader r(payload);
  std::vector<OptionEntry> entries;
  while (true) {
    uint8_t token = r.u8();
    if (r.short_()) return Decoded<PreLogin>::more(r.missing());
    if (token == kPreLoginTerminator) break;
    OptionEntry e{token, r.u16be(), r.u16be()};
    if (r.short_()) return Decoded<PreLogin>::more(r.missing());
    entries.push_back(e);
  }
  const std::size_t tableEnd = r.position();
  PreLogin p;
  std::size_t end = tableEnd;
  for (const auto& e : entries) {
    if (e.length > 0 && e.offset < tableEnd)
      return Decoded<PreLogin>::fail("PRELOGIN option data overlaps the option table");
    std::size_t optionEnd = static_cast<std::size_t>(e.offset) + e.length;
    if (optionEnd > payload.size()) return Decoded<PreLogin>::more(optionEnd - payload.size());
    end = std::max(end, optionEnd);
    ByteSpan data = payload.subspan(e.offset, e.length);
    switch (e.token) {
      case kPreLoginVersion:
        if (data.size() >= 6) {
          std::array<uint8_t, 6> v{};
          for (int i = 0; i < 6; ++i) v[i] = data[i];
          p.version = v;
        }
        break;
      case kPreLoginEncryption:
        if (!data.empty()) p.encryption = data[0];
        break;
      case kPreLoginInstOpt: {
        std::size_t n = 0;
        while (n < data.size() && data[n] != 0) ++n;
        p.instance.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
        break;
      }
      case kPreLoginThreadId:
        if (data.size() >= 4) p.threadId = ByteReader(data).u32be();
        break;
      case kPreLoginMars:
        if (!data.empty()) p.mars = data[0];
        break;
      default:
        break;
    }
  }
  return Decoded<PreLogin>::success(std::move(p), end);
}

EncryptionAgreement agreeEncryption(ServerEncryption server, std::optional<uint8_t> client) {
  // A client that sends no ENCRYPTION option is taken as one that cannot encrypt.
  uint8_t asked = client.value_or(kEncryptNotSup);
  bool wantsSession = asked == kEncryptOn || asked == kEncryptReq;
  switch (server) {
    case ServerEncryption::NotSupported:
      return {kEncryptNotSup, Encryption::None};
    case ServerEncryption::Offered:
      if (wantsSession) return {kEncryptOn, Encryption::Session};
      if (asked == kEncryptOff) return {kEncryptOff, Encryption::Login};
      return {kEncryptNotSup, Encryption::None};
    case ServerEncryption::Forced:
      if (wantsSession) return {kEncryptOn, Encryption::Session};
      if (asked == kEncryptOff) return {kEncryptReq, Encryption::Session};
      return {kEncryptReq, Encryption::Refused};
  }
  return {kEncryptNotSup, Encryption::None};
}

Bytes encodePreLoginReply(const PreLogin& client, const PreLoginVersion& version, uint8_t encryption) {
  struct Option {
    uint8_t token;
    Bytes data;
  };
  std::vector<Option> options = {
      {kPreLoginVersion, Bytes(version.begin(), version.end())},
      {kPreLoginEncryption, {encryption}},
      {kPreLoginInstOpt, {0x00}},
      {kPreLoginThreadId, {}},
  };
  if (client.mars) options.push_back({kPreLoginMars, {0x00}});

  Bytes out;
  uint16_t offset = static_cast<uint16_t>(options.size() * 5 + 1);
  for (const auto& o : options) {
    putU8(out, o.token);
    putU16be(out, offset);
    putU16be(out, static_cast<uint16_t>(o.data.size()));
    offset = static_cast<uint16_t>(offset + o.data.size());
  }
  putU8(out, kPreLoginTerminator);
  for (const auto& o : options) putBytes(out, o.data);
  return out;
}

}  // namespace tds
