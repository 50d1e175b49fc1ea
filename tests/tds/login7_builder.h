// Test helper: a LOGIN7 record laid out as FreeTDS lays it out, from named fields.
#pragma once

#include <string>

#include "tds/login7.h"
#include "wire_builder.h"

namespace tdstest {

struct LoginFields {
  uint32_t version = 0x74000004;
  uint32_t packetSize = 4096;
  uint8_t flags3 = 0x00;
  std::string host = "client1", user = "sa", password = "Pa$$w0rd", app = "TSQL", server = "127.0.0.1",
              library = "TDS-Library", language = "us_english", database = "";
  Bytes featureExt;  // appended after the strings, pointed at by ibExtension when set
};

// A LOGIN7 record laid out as FreeTDS lays it out: fixed part, then the strings in order.
inline Bytes buildLogin(const LoginFields& f) {
  const bool v72 = f.version >= 0x72000000;
  const uint16_t fixed = v72 ? 94 : 86;
  Bytes data;
  auto field = [&](const std::string& s, Wire& table) {
    table.u16(static_cast<uint16_t>(fixed + data.size())).u16(static_cast<uint16_t>(wire::utf::utf16Length(s)));
    wire::utf::appendUtf16le(s, data);
  };
  Wire table;
  field(f.host, table);
  field(f.user, table);
  Bytes scrambled = tds::scramblePassword(f.password);
  table.u16(static_cast<uint16_t>(fixed + data.size())).u16(static_cast<uint16_t>(scrambled.size() / 2));
  data.insert(data.end(), scrambled.begin(), scrambled.end());
  field(f.app, table);
  field(f.server, table);
  // ibExtension points at a DWORD: the offset of the FeatureExt block, known only later.
  std::size_t extensionSlot = 0;
  if (!f.featureExt.empty()) {
    table.u16(static_cast<uint16_t>(fixed + data.size())).u16(4);
    extensionSlot = data.size();
    data.insert(data.end(), 4, 0);
  } else {
    table.u16(0).u16(0);
  }
  field(f.library, table);
  field(f.language, table);
  field(f.database, table);
  Wire rest;
  rest.bytes({0x00, 0x11, 0x22, 0x33, 0x44, 0x55});   // ClientID
  rest.u16(static_cast<uint16_t>(fixed + data.size())).u16(0);  // SSPI
  rest.u16(static_cast<uint16_t>(fixed + data.size())).u16(0);  // AtchDBFile
  if (v72) {
    rest.u16(static_cast<uint16_t>(fixed + data.size())).u16(0);  // ChangePassword
    rest.u32(0);                                                   // cbSSPILong
  }
  if (!f.featureExt.empty()) {
    uint32_t featureAt = static_cast<uint32_t>(fixed + data.size());
    for (int i = 0; i < 4; ++i) data[extensionSlot + i] = static_cast<uint8_t>(featureAt >> (8 * i));
    data.insert(data.end(), f.featureExt.begin(), f.featureExt.end());
  }
  Wire w;
  w.u32(static_cast<uint32_t>(fixed + data.size()))
      .u32(f.version)
      .u32(f.packetSize)
      .u32(7)          // ClientProgVer
      .u32(1234)       // ClientPID
      .u32(0)          // ConnectionID
      .u8(0xE0).u8(0x03).u8(0x00).u8(f.flags3)
      .u32(static_cast<uint32_t>(-120))
      .u32(0x0436)
      .bytes(table.get())
      .bytes(rest.get());
  EXPECT_EQ(w.size(), fixed);
  w.bytes(data);
  return w;
}

}  // namespace tdstest
