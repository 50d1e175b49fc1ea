// LOGIN7: fields found by their offsets, the password unscrambled, and records whose
// lengths or offsets lie rejected without reading outside them.
#include <gtest/gtest.h>

#include "tds/login7.h"
#include "login7_builder.h"
#include "wire_builder.h"

namespace {

using namespace tdstest;

auto decode = [](const Bytes& b) { return tds::decodeLogin7(b); };

TEST(Login7, PasswordScramblingMatchesTheProtocol) {
  // 'a' = 61 00: nibbles swapped 16 00, XOR A5: B3 A5. 'S' = 53: 35 ^ A5 = 90.
  EXPECT_EQ(tds::scramblePassword("aS"), hex("B3 A5 90 A5"));
  EXPECT_EQ(tds::unscramblePassword(hex("B3 A5 90 A5")), "aS");
  EXPECT_EQ(tds::unscramblePassword(tds::scramblePassword("密码 ok")), "密码 ok");
}

TEST(Login7, DecodesFieldsByOffset) {
  LoginFields f;
  f.database = "账套2023";
  f.featureExt = hex("0A 01000000 01 FF");  // UTF8_SUPPORT, as FreeTDS sends it
  f.flags3 = 0x18;
  Bytes record = buildLogin(f);
  replayAllWays(0x10, record, decode, [](const tds::Login7& l) {
    EXPECT_EQ(l.tdsVersion, 0x74000004u);
    EXPECT_EQ(l.packetSize, 4096u);
    EXPECT_EQ(l.userName, "sa");
    EXPECT_EQ(l.password, "Pa$$w0rd");
    EXPECT_EQ(l.database, "账套2023");
    EXPECT_EQ(l.appName, "TSQL");
    EXPECT_EQ(l.language, "us_english");
    EXPECT_EQ(l.clientTimeZone, -120);
    EXPECT_FALSE(l.sspi);
  });
  expectPrefixesNeedMore(record, decode);
}

TEST(Login7, DecodesTheShorterFixedPartOfTds71) {
  LoginFields f;
  f.version = 0x71000001;
  f.user = "SA";
  auto d = decode(buildLogin(f));
  ASSERT_TRUE(d.ok()) << d.error;
  EXPECT_EQ(d.value.userName, "SA");
  EXPECT_EQ(d.value.password, "Pa$$w0rd");
}

TEST(Login7, EmptyFieldsMayPointAnywhere) {
  LoginFields f;
  f.database = "";
  Bytes record = buildLogin(f);
  // ibDatabase (offset 68) of an empty field: an offset far outside is harmless.
  record[68] = 0xFF;
  record[69] = 0xFF;
  auto d = decode(record);
  ASSERT_TRUE(d.ok()) << d.error;
  EXPECT_EQ(d.value.database, "");
}

TEST(Login7, RejectsLyingRecords) {
  Bytes good = buildLogin(LoginFields{});
  struct Case {
    const char* name;
    std::function<void(Bytes&)> corrupt;
  } cases[] = {
      {"Length smaller than the fixed part", [](Bytes& b) { b[0] = 20, b[1] = 0, b[2] = 0, b[3] = 0; }},
      {"Length absurdly large", [](Bytes& b) { b[0] = b[1] = b[2] = b[3] = 0xFF; }},
      {"user name offset past the end", [](Bytes& b) { b[40] = 0xF0, b[41] = 0xFF; }},
      {"user name length past the end", [](Bytes& b) { b[42] = 0xFF, b[43] = 0x7F; }},
      {"password past the end", [](Bytes& b) { b[44] = 0xF0, b[45] = 0xFF; }},
      {"SSPI past the end", [](Bytes& b) { b[80] = 0xFF, b[81] = 0x00; }},
      {"extension offset past the end",
       [](Bytes& b) { b[27] |= 0x10, b[56] = 0xF0, b[57] = 0xFF, b[58] = 4, b[59] = 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bad = good;
    c.corrupt(bad);
    EXPECT_TRUE(decode(bad).failed());
  }
  // A Length beyond the bytes received is "not all there yet"; the server, holding the whole
  // message, turns that into the end of the connection.
  Bytes longer = good;
  longer[0] = static_cast<uint8_t>(good.size() + 10);
  longer[1] = static_cast<uint8_t>((good.size() + 10) >> 8);
  EXPECT_TRUE(decode(longer).needMore());
}

TEST(Login7, RejectsFeatureExtWithoutTerminatorOrWithLyingLength) {
  for (const char* block : {"0A 01000000 01", "0A FFFFFF7F 01 FF"}) {
    SCOPED_TRACE(block);
    LoginFields f;
    f.flags3 = 0x10;
    f.featureExt = hex(block);
    EXPECT_TRUE(decode(buildLogin(f)).failed());
  }
}

}  // namespace
