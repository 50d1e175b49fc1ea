// The server's tokens other than results: LOGINACK, ENVCHANGE, ERROR/INFO, DONE family,
// RETURNSTATUS and browse mode's TABNAME and COLINFO, with the widths that change between TDS
// versions.
#include <gtest/gtest.h>

#include "tds/browse_info.h"
#include "tds/done.h"
#include "tds/env_change.h"
#include "tds/error_info.h"
#include "tds/login_ack.h"
#include "tds/order.h"
#include "tds/return_value.h"
#include "wire_builder.h"

namespace {

using namespace tdstest;
using tds::TdsVersion;

TEST(LoginAck, VersionGoesHighByteFirst) {
  struct Case {
    TdsVersion version;
    Bytes versionBytes;
  } cases[] = {
      {TdsVersion::V7_4, {0x74, 0x00, 0x00, 0x04}},
      {TdsVersion::V7_3B, {0x73, 0x0B, 0x00, 0x03}},
      {TdsVersion::V7_2, {0x72, 0x09, 0x00, 0x02}},
      {TdsVersion::V7_1, {0x71, 0x00, 0x00, 0x01}},
  };
  for (const auto& c : cases) {
    Bytes out;
    tds::encodeLoginAck(c.version, "Probe", {0x0F, 0x00, 0x07, 0xD0}, out);
    // Length 10 + 2 * 5, Interface 1 (SQL_TSQL).
    EXPECT_EQ(out, Wire().u8(0xAD).u16(0x14).u8(1).bytes(c.versionBytes).bvarchar("Probe").bytes({0x0F, 0x00, 0x07, 0xD0}).get());
  }
}

TEST(LoginAck, VersionIsTheNewestNotAboveTheClients) {
  EXPECT_EQ(tds::negotiateVersion(0x74000004), TdsVersion::V7_4);
  EXPECT_EQ(tds::negotiateVersion(0x75000000), TdsVersion::V7_4);
  EXPECT_EQ(tds::negotiateVersion(0x730B0003), TdsVersion::V7_3B);
  EXPECT_EQ(tds::negotiateVersion(0x730A0003), TdsVersion::V7_3A);
  EXPECT_EQ(tds::negotiateVersion(0x72090002), TdsVersion::V7_2);
  EXPECT_EQ(tds::negotiateVersion(0x71000001), TdsVersion::V7_1);
  EXPECT_EQ(tds::negotiateVersion(0x70000000), TdsVersion::V7_0);
}

TEST(EnvChange, DatabaseLanguageAndPacketSize) {
  Bytes out;
  tds::encodeEnvChangeText(tds::kEnvDatabase, "testdb", "master", out);
  EXPECT_EQ(out, Wire().u8(0xE3).u16(0x1B).u8(1).bvarchar("testdb").bvarchar("master").get());
  out.clear();
  tds::encodeEnvChangeText(tds::kEnvPacketSize, "4096", "4096", out);
  EXPECT_EQ(out, hex("E3 1300 04 04 3400300039003600 04 3400300039003600"));
  out.clear();
  tds::encodeEnvChangeText(tds::kEnvDatabase, "账套", "master", out);
  EXPECT_EQ(out, Wire().u8(0xE3).u16(1 + 1 + 4 + 1 + 12).u8(1).bvarchar("账套").bvarchar("master").get());
}

TEST(EnvChange, CollationIsChinesePrcCiAs) {
  Bytes out;
  tds::encodeEnvChangeCollation(tds::kChinesePrcCiAs, out);
  EXPECT_EQ(out, hex("E3 0800 07 05 040 8D00000 00"));
}

TEST(EnvChange, TransactionDescriptors) {
  Bytes out;
  tds::encodeEnvChangeBeginTransaction(0x0102030405060708, out);
  EXPECT_EQ(out, hex("E3 0B00 08 08 0807060504030201 00"));
  out.clear();
  tds::encodeEnvChangeEndTransaction(tds::kEnvRollbackTransaction, 0x0102030405060708, out);
  EXPECT_EQ(out, hex("E3 0B00 0A 00 08 0807060504030201"));
}

TEST(ErrorInfo, ClassDecidesBetweenErrorAndInfo) {
  wire::Message m;
  m.number = 18456;
  m.state = 1;
  m.severity = 14;
  m.text = "Login failed for user 'sa'.";
  m.line = 1;
  Bytes out;
  tds::encodeMessage(m, "srv", TdsVersion::V7_4, out);
  Bytes text;
  wire::utf::appendUtf16le(m.text, text);
  EXPECT_EQ(out, Wire().u8(0xAA).u16(74).u32(18456).u8(1).u8(14).u16(27).bytes(text).bvarchar("srv").u8(0).u32(1).get());

  // Class 10 and below is INFO; before 7.2 the line number has two bytes.
  m.severity = 10;
  out.clear();
  tds::encodeMessage(m, "srv", TdsVersion::V7_1, out);
  EXPECT_EQ(out, Wire().u8(0xAB).u16(72).u32(18456).u8(1).u8(10).u16(27).bytes(text).bvarchar("srv").u8(0).u16(1).get());
}

TEST(ErrorInfo, OverlongTextIsCutSoTheTokenLengthHolds) {
  wire::Message m;
  m.text = std::string(40000, 'x');
  Bytes out;
  tds::encodeMessage(m, "srv", TdsVersion::V7_4, out);
  uint16_t length = static_cast<uint16_t>(out[1] | (out[2] << 8));
  EXPECT_EQ(length + 3u, out.size());
  EXPECT_EQ(out[9] | (out[10] << 8), 4000);
}

TEST(Done, RowCountWidthFollowsTheVersion) {
  tds::DoneToken d;
  d.status = tds::kDoneCount | tds::kDoneMore;
  d.rowCount = 3;
  Bytes out;
  tds::encodeDone(d, TdsVersion::V7_4, out);
  EXPECT_EQ(out, hex("FD 1100 0000 0300000000000000"));
  out.clear();
  tds::encodeDone(d, TdsVersion::V7_1, out);
  EXPECT_EQ(out, hex("FD 1100 0000 03000000"));
  out.clear();
  d.kind = tds::TokenType::DoneProc;
  d.status = tds::kDoneError;
  d.rowCount = 0;
  tds::encodeDone(d, TdsVersion::V7_4, out);
  EXPECT_EQ(out, hex("FE 0200 0000 0000000000000000"));
}

TEST(Done, ReturnStatus) {
  Bytes out;
  tds::encodeReturnStatus(-1, out);
  EXPECT_EQ(out, hex("79 FFFFFFFF"));
}

// `select a, b, c ... order by c, a`: column 3, then column 1; b is not a key.
TEST(Order, ListsTheKeyColumnsInTheirOrder) {
  std::vector<wire::ColumnInfo> columns(3);
  columns[0].orderPosition = 2;
  columns[2].orderPosition = 1;
  Bytes out;
  tds::encodeOrder(columns, out);
  EXPECT_EQ(out, hex("A9 0400 0300 0100"));
  out.clear();
  tds::encodeOrder(std::vector<wire::ColumnInfo>(2), out);
  EXPECT_TRUE(out.empty());
}

// sp_prepexec's handle as FreeTDS reads it back: ordinal, name, status 1, user type (4 bytes
// from 7.2 on), flags, TYPE_INFO, value.
TEST(ReturnValue, OutputParameterWithTypeAndValue) {
  wire::ColumnInfo handle{"", wire::DataType{wire::TypeId::Int}, true};
  tds::CodePage cp936("CP936");
  wire::Value one;
  one.kind = wire::Value::Kind::Integer;
  one.i = 1;
  Bytes out;
  tds::encodeReturnValue({0, "@h", handle}, one, TdsVersion::V7_4, cp936, out);
  EXPECT_EQ(out, hex("AC 0000 02 40006800 01 00000000 0100 26 04 04 01000000"));
  out.clear();
  tds::encodeReturnValue({2, "", handle}, wire::Value{}, TdsVersion::V7_1, cp936, out);
  EXPECT_EQ(out, hex("AC 0200 00 01 0000 0100 26 04 00"));
}

// Browse mode: TABNAME lists the tables (each as its parts from 7.1 on), COLINFO gives each
// column its number, table and status, and its real name when the result renamed it.
TEST(BrowseInfo, TablesThenEachColumnsOrigin) {
  wire::BrowseInfo info;
  info.tables = {"t", "#u"};
  wire::BrowseColumn renamed{1, "id", false, true, false};
  wire::BrowseColumn expression{0, "", true, false, false};
  wire::BrowseColumn hiddenKey{2, "", false, true, true};
  info.columns = {renamed, expression, hiddenKey};
  Bytes colInfo = Wire().u8(0xA5).u16(3 + 1 + 2 * 2 + 3 + 3).bytes({1, 1, 0x28}).bvarchar("id").bytes({2, 0, 0x04}).bytes({3, 2, 0x18}).get();
  Bytes out;
  tds::encodeBrowseInfo(info, TdsVersion::V7_4, out);
  Bytes tabName74 = Wire().u8(0xA4).u16(1 + 2 + 2 + 1 + 2 + 4).u8(1).u16(1).utf16("t").u8(1).u16(2).utf16("#u").get();
  tabName74.insert(tabName74.end(), colInfo.begin(), colInfo.end());
  EXPECT_EQ(out, tabName74);
  out.clear();
  tds::encodeBrowseInfo(info, TdsVersion::V7_0, out);
  Bytes tabName70 = Wire().u8(0xA4).u16(2 + 2 + 2 + 4).u16(1).utf16("t").u16(2).utf16("#u").get();
  tabName70.insert(tabName70.end(), colInfo.begin(), colInfo.end());
  EXPECT_EQ(out, tabName70);
}

}  // namespace
