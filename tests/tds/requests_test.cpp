// SQL batch, ALL_HEADERS, transaction manager requests and the text load after WRITETEXT BULK,
// as the clients send them.
#include <gtest/gtest.h>

#include <optional>

#include "tds/bulk_load.h"
#include "tds/sql_batch.h"
#include "tds/transaction_manager.h"
#include "wire_builder.h"

namespace {

using namespace tdstest;

// Every client here sends exactly this ALL_HEADERS: one transaction descriptor header.
Wire allHeaders(uint64_t descriptor) { return std::move(Wire().u32(22).u32(18).u16(0x0002).u64(descriptor).u32(1)); }

TEST(SqlBatch, DecodesAllHeadersAndText) {
  Bytes batch = Wire().bytes(allHeaders(0x1122334455667788).get()).utf16("select N'中文' as 名\n");
  replayAllWays(0x01, batch, [](const Bytes& b) { return tds::decodeSqlBatch(b, tds::TdsVersion::V7_4); },
                [](const tds::SqlBatch& b) {
                  EXPECT_EQ(b.text, "select N'中文' as 名\n");
                  EXPECT_EQ(b.headers.transactionDescriptor, 0x1122334455667788u);
                });
}

TEST(SqlBatch, HasNoAllHeadersBeforeTds72) {
  Bytes batch = Wire().utf16("select 1");
  auto d = tds::decodeSqlBatch(batch, tds::TdsVersion::V7_1);
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d.value.text, "select 1");
}

TEST(SqlBatch, KeepsCharactersOutsideTheBasicPlane) {
  Bytes batch = Wire().bytes(allHeaders(0).get()).bytes({0x3D, 0xD8, 0x00, 0xDE});  // U+1F600
  auto d = tds::decodeSqlBatch(batch, tds::TdsVersion::V7_4);
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d.value.text, "\xF0\x9F\x98\x80");
}

TEST(SqlBatch, RejectsBrokenHeadersAndText) {
  struct Case {
    const char* name;
    Bytes bytes;
    tds::DecodeStatus expected;
  } cases[] = {
      {"odd text length", Wire().bytes(allHeaders(0).get()).bytes({0x41, 0x00, 0x42}), tds::DecodeStatus::Error},
      {"TotalLength below 4", Wire().u32(2).utf16("x"), tds::DecodeStatus::Error},
      {"TotalLength past the end", Wire().u32(0xFFFFFFFF).u32(18).u16(2), tds::DecodeStatus::NeedMore},
      {"header longer than TotalLength", Wire().u32(22).u32(30).u16(2).u64(0).u32(1), tds::DecodeStatus::Error},
      {"header shorter than its own fields", Wire().u32(22).u32(2).u16(2).u64(0).u32(1), tds::DecodeStatus::Error},
      {"descriptor header cut short", Wire().u32(14).u32(10).u16(2).u32(0), tds::DecodeStatus::Error},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tds::decodeSqlBatch(c.bytes, tds::TdsVersion::V7_4).status, c.expected);
  }
}

TEST(AllHeaders, SkipsUnknownHeadersByLength) {
  Bytes h = Wire().u32(4 + 8 + 18).u32(8).u16(0x0003).u16(0xBEEF).u32(18).u16(0x0002).u64(42).u32(1);
  auto d = tds::decodeAllHeaders(h);
  ASSERT_TRUE(d.ok()) << d.error;
  EXPECT_EQ(d.value.transactionDescriptor, 42u);
  EXPECT_EQ(d.consumed, h.size());
  expectPrefixesNeedMore(h, [](const Bytes& b) { return tds::decodeAllHeaders(b); });
}

// The query-notification header as FreeTDS ODBC sends it after the transaction descriptor:
// NotifyId and SSBDeployment counted in bytes, the time-out only when one was set.
Bytes notificationHeaders(const std::string& id, const std::string& deployment, std::optional<uint32_t> timeout) {
  Wire id16 = std::move(Wire().utf16(id));
  Wire deployment16 = std::move(Wire().utf16(deployment));
  const uint32_t length = 6 + 2 + static_cast<uint32_t>(id16.get().size()) + 2 +
                          static_cast<uint32_t>(deployment16.get().size()) + (timeout ? 4 : 0);
  Wire w;
  w.u32(22 + length).u32(18).u16(0x0002).u64(0).u32(1).u32(length).u16(0x0001);
  w.u16(static_cast<uint16_t>(id16.get().size())).bytes(id16.get());
  w.u16(static_cast<uint16_t>(deployment16.get().size())).bytes(deployment16.get());
  if (timeout) w.u32(*timeout);
  return w.get();
}

TEST(AllHeaders, KeepsTheQueryNotificationHeader) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::string id, deployment;
    uint32_t timeout;
  } cases[] = {
      {"with a time-out", notificationHeaders("Table has changed", "service=FTDS_Service;local database=master", 60),
       "Table has changed", "service=FTDS_Service;local database=master", 60},
      {"without one", notificationHeaders("变了", "service=s", std::nullopt), "变了", "service=s", 0},
      {"empty texts", notificationHeaders("", "", 5), "", "", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = tds::decodeAllHeaders(c.bytes);
    ASSERT_TRUE(d.ok()) << d.error;
    EXPECT_EQ(d.consumed, c.bytes.size());
    ASSERT_TRUE(d.value.queryNotification.has_value());
    EXPECT_EQ(d.value.queryNotification->notifyId, c.id);
    EXPECT_EQ(d.value.queryNotification->ssbDeployment, c.deployment);
    EXPECT_EQ(d.value.queryNotification->timeoutSeconds, c.timeout);
    expectPrefixesNeedMore(c.bytes, [](const Bytes& b) { return tds::decodeAllHeaders(b); });
  }
  EXPECT_FALSE(tds::decodeAllHeaders(allHeaders(0).get()).value.queryNotification.has_value());
}

TEST(AllHeaders, RejectsALyingQueryNotificationHeader) {
  struct Case {
    const char* name;
    Bytes bytes;
  } cases[] = {
      // NotifyId says 40 bytes where the header holds 2.
      {"text past the header", Wire().u32(4 + 12).u32(12).u16(0x0001).u16(40).u16(0x41).u16(0).get()},
      {"odd text length", Wire().u32(4 + 13).u32(13).u16(0x0001).u16(3).bytes({0x41, 0x00, 0x42}).u16(0).get()},
      {"no deployment", Wire().u32(4 + 10).u32(10).u16(0x0001).u16(2).u16(0x41).get()},
      {"a time-out cut short", Wire().u32(4 + 12).u32(12).u16(0x0001).u16(0).u16(0).u16(7).get()},
      {"bytes after the time-out", Wire().u32(4 + 15).u32(15).u16(0x0001).u16(0).u16(0).u32(7).u8(0).get()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tds::decodeAllHeaders(c.bytes).status, tds::DecodeStatus::Error);
  }
}

TEST(TransactionManager, DecodesWhatPytdsSends) {
  using Kind = tds::TransactionRequest::Kind;
  struct Case {
    const char* name;
    Bytes body;
    Kind kind;
    bool beginNew;
  } cases[] = {
      {"begin right after login", hex("05 00 00 00"), Kind::Begin, false},
      {"commit and begin again", hex("07 00 00 01 00 00"), Kind::Commit, true},
      {"rollback and begin again", hex("08 00 00 01 00 00"), Kind::Rollback, true},
      {"rollback, autocommit on", hex("08 00 00 00"), Kind::Rollback, false},
      {"savepoint", hex("09 00 00"), Kind::Save, false},
      {"distributed: propagate", hex("01 00 00 00"), Kind::Other, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes msg = Wire().bytes(allHeaders(7).get()).bytes(c.body);
    auto dec = [](const Bytes& b) { return tds::decodeTransactionRequest(b, tds::TdsVersion::V7_4); };
    replayAllWays(0x0E, msg, dec, [&](const tds::TransactionRequest& t) {
      EXPECT_EQ(t.kind, c.kind);
      EXPECT_EQ(t.beginNew, c.beginNew);
      EXPECT_EQ(t.headers.transactionDescriptor, 7u);
    });
  }
}

TEST(TransactionManager, CommitThatBeginsANamedTransaction) {
  // Commit "t1", then begin "t2" at isolation level 2.
  Bytes msg = Wire().bytes(allHeaders(0).get()).bytes(hex("07 00  02 74 00 31 00  01  02  02 74 00 32 00"));
  auto d = tds::decodeTransactionRequest(msg, tds::TdsVersion::V7_4);
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d.value.kind, tds::TransactionRequest::Kind::Commit);
  EXPECT_TRUE(d.value.beginNew);
  EXPECT_EQ(d.value.name, "t1");
  EXPECT_EQ(d.value.newName, "t2");
  EXPECT_EQ(d.value.isolationLevel, 2);
  EXPECT_EQ(d.consumed, msg.size());
}

TEST(TransactionManager, NamesCountedInBytesAsTediousSendsThem) {
  using Kind = tds::TransactionRequest::Kind;
  struct Case {
    const char* body;
    Kind kind;
    const char* name;
  } cases[] = {
      {"05 00 00  04 74 00 31 00", Kind::Begin, "t1"},              // length 4: bytes
      {"05 00 00  02 74 00 31 00", Kind::Begin, "t1"},              // length 2: characters
      {"09 00  06 73 00 70 00 31 00", Kind::Save, "sp1"},
      {"08 00  06 73 00 70 00 31 00  00", Kind::Rollback, "sp1"},
      {"07 00  04 74 00 31 00  00", Kind::Commit, "t1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    Bytes msg = Wire().bytes(allHeaders(0).get()).bytes(hex(c.body));
    auto d = tds::decodeTransactionRequest(msg, tds::TdsVersion::V7_4);
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(d.value.kind, c.kind);
    EXPECT_EQ(d.value.name, c.name);
  }
}

TEST(TransactionManager, TruncatedRequestsAskForMore) {
  for (const char* body : {"05", "05 00", "07 00", "07 00 05 74 00"}) {
    SCOPED_TRACE(body);
    Bytes msg = Wire().bytes(allHeaders(0).get()).bytes(hex(body));
    EXPECT_TRUE(tds::decodeTransactionRequest(msg, tds::TdsVersion::V7_4).needMore());
  }
}

// DB-Library's dbwritetext: the length, then exactly that many bytes, possibly none.
TEST(TextLoad, LengthThenTheBytes) {
  Bytes msg = Wire().u32(3).bytes({0x00, 0xFF, 0x41}).get();
  auto text = tds::decodeTextLoad(msg);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(text.value, std::string("\x00\xFF\x41", 3));
  EXPECT_TRUE(tds::decodeTextLoad(Wire().u32(0).get()).ok());
  EXPECT_TRUE(tds::decodeTextLoad(Wire().u16(3).get()).needMore());
  EXPECT_TRUE(tds::decodeTextLoad(Wire().u32(4).bytes({1, 2, 3}).get()).failed());
  EXPECT_TRUE(tds::decodeTextLoad(Wire().u32(2).bytes({1, 2, 3}).get()).failed());
}

}  // namespace
