// PRELOGIN: the option tables FreeTDS and pytds send, the encryption the server agrees to, and
// the answer that keeps both off MARS.
#include <gtest/gtest.h>

#include "tds/prelogin.h"
#include "wire_builder.h"

namespace {

using namespace tdstest;

// FreeTDS 1.3 at TDS 7.4: five options, data from offset 26.
Bytes freeTdsPreLogin() {
  return Wire()
      .u8(0x00).u16be(26).u16be(6)
      .u8(0x01).u16be(32).u16be(1)
      .u8(0x02).u16be(33).u16be(12)
      .u8(0x03).u16be(45).u16be(4)
      .u8(0x04).u16be(49).u16be(1)
      .u8(0xFF)
      .bytes({0x09, 0x00, 0x00, 0x00, 0x00, 0x00})
      .u8(0x00)
      .bytes({'M', 'S', 'S', 'Q', 'L', 'S', 'e', 'r', 'v', 'e', 'r', 0})
      .bytes({0x39, 0x30, 0x00, 0x00})
      .u8(0x00);
}

// FreeTDS at TDS 7.1 leaves MARS out.
Bytes freeTds71PreLogin() {
  return Wire()
      .u8(0x00).u16be(21).u16be(6)
      .u8(0x01).u16be(27).u16be(1)
      .u8(0x02).u16be(28).u16be(6)
      .u8(0x03).u16be(34).u16be(4)
      .u8(0xFF)
      .bytes({0x09, 0x00, 0x00, 0x00, 0x00, 0x00})
      .u8(0x00)
      .bytes({'I', 'N', 'S', 'T', '1', 0})
      .bytes({0x01, 0x02, 0x03, 0x04});
}

TEST(PreLogin, DecodesFreeTdsOptions) {
  replayAllWays(0x12, freeTdsPreLogin(), [](const Bytes& b) { return tds::decodePreLogin(b); },
                [](const tds::PreLogin& p) {
                  ASSERT_TRUE(p.version);
                  EXPECT_EQ((*p.version)[0], 9);
                  EXPECT_EQ(p.encryption, 0x00);
                  EXPECT_EQ(p.instance, "MSSQLServer");
                  EXPECT_EQ(p.mars, 0x00);
                });
  expectPrefixesNeedMore(freeTdsPreLogin(), [](const Bytes& b) { return tds::decodePreLogin(b); });
}

const tds::PreLoginVersion k2019 = {0x0F, 0x00, 0x07, 0xD0, 0x00, 0x00};

TEST(PreLogin, AnswersTheAgreedEncryptionAndMarsOffWhateverTheClientAsked) {
  for (uint8_t answer : {tds::kEncryptNotSup, tds::kEncryptOff, tds::kEncryptOn, tds::kEncryptReq}) {
    Bytes in = freeTdsPreLogin();
    in[49] = 0x01;  // even a client wishing for MARS
    auto p = tds::decodePreLogin(in);
    ASSERT_TRUE(p.ok());
    Bytes expected = hex("00 001A 0006  01 0020 0001  02 0021 0001  03 0022 0000  04 0022 0001  FF"
                         "0F 00 07 D0 00 00  02  00  00");
    expected[32] = answer;
    EXPECT_EQ(tds::encodePreLoginReply(p.value, k2019, answer), expected);
  }
}

TEST(PreLogin, EncryptionAgreementFollowsSqlServersTable) {
  using tds::Encryption;
  using tds::ServerEncryption;
  struct Case {
    ServerEncryption server;
    std::optional<uint8_t> client;
    uint8_t answer;
    Encryption mode;
  } cases[] = {
      {ServerEncryption::NotSupported, tds::kEncryptOff, tds::kEncryptNotSup, Encryption::None},
      {ServerEncryption::NotSupported, tds::kEncryptOn, tds::kEncryptNotSup, Encryption::None},
      {ServerEncryption::NotSupported, std::nullopt, tds::kEncryptNotSup, Encryption::None},
      {ServerEncryption::Offered, tds::kEncryptNotSup, tds::kEncryptNotSup, Encryption::None},
      {ServerEncryption::Offered, std::nullopt, tds::kEncryptNotSup, Encryption::None},
      {ServerEncryption::Offered, tds::kEncryptOff, tds::kEncryptOff, Encryption::Login},
      {ServerEncryption::Offered, tds::kEncryptOn, tds::kEncryptOn, Encryption::Session},
      {ServerEncryption::Offered, tds::kEncryptReq, tds::kEncryptOn, Encryption::Session},
      {ServerEncryption::Forced, tds::kEncryptNotSup, tds::kEncryptReq, Encryption::Refused},
      {ServerEncryption::Forced, std::nullopt, tds::kEncryptReq, Encryption::Refused},
      {ServerEncryption::Forced, tds::kEncryptOff, tds::kEncryptReq, Encryption::Session},
      {ServerEncryption::Forced, tds::kEncryptOn, tds::kEncryptOn, Encryption::Session},
      // A value no client should send is not taken as a wish to encrypt.
      {ServerEncryption::Offered, 0x7F, tds::kEncryptNotSup, Encryption::None},
      {ServerEncryption::Forced, 0x7F, tds::kEncryptReq, Encryption::Refused},
  };
  for (const auto& c : cases) {
    auto a = tds::agreeEncryption(c.server, c.client);
    EXPECT_EQ(a.answer, c.answer) << static_cast<int>(c.server) << " " << c.client.value_or(0xEE);
    EXPECT_EQ(a.mode, c.mode) << static_cast<int>(c.server) << " " << c.client.value_or(0xEE);
  }
}

TEST(PreLogin, LeavesMarsOutForAClientThatDidNotSendIt) {
  auto p = tds::decodePreLogin(freeTds71PreLogin());
  ASSERT_TRUE(p.ok());
  EXPECT_FALSE(p.value.mars);
  EXPECT_EQ(p.value.instance, "INST1");
  EXPECT_EQ(tds::encodePreLoginReply(p.value, {0x08, 0x00, 0x07, 0xF7, 0x00, 0x00}, tds::kEncryptNotSup),
            hex("00 0015 0006  01 001B 0001  02 001C 0001  03 001D 0000  FF  08 00 07 F7 00 00  02  00"));
}

TEST(PreLogin, RejectsOrWaitsOnLyingTables) {
  // Option data that points into the table itself.
  Bytes overlap = Wire().u8(0x01).u16be(2).u16be(1).u8(0xFF).u8(0x00);
  EXPECT_TRUE(tds::decodePreLogin(overlap).failed());
  // Data past the end: not there (yet).
  Bytes past = Wire().u8(0x01).u16be(6).u16be(0xFFFF).u8(0xFF).u8(0x00);
  auto d = tds::decodePreLogin(past);
  EXPECT_TRUE(d.needMore());
  EXPECT_GT(d.needed, 60000u);
  // No terminator: still reading the table.
  Bytes noEnd = Wire().u8(0x01).u16be(10).u16be(1).u8(0x02).u16be(11).u16be(1);
  EXPECT_TRUE(tds::decodePreLogin(noEnd).needMore());
}

}  // namespace
