// Peers that break the protocol on purpose, in plain TDS and in its TLS handshake and records.
// Each bad connection must end on its own, and the server must go on serving everyone else.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "devserver_process.h"
#include "raw_client.h"
#include "tls_test_client.h"

namespace {

using namespace servertest;

const std::string kPassword = "Hostile-Pa55";

class HostilePeer : public testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new testsupport::DevServerProcess(kPassword); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void TearDown() override {
    // Whatever the last peer did, a well-behaved client still gets in and gets an answer.
    RawClient ok(server_->port());
    Bytes reply = ok.login(kPassword);
    ASSERT_EQ(finalDoneStatus(reply), 0) << "login after a hostile peer failed";
    Bytes result = ok.query("select 41 + 1");
    EXPECT_TRUE(contains(result, {0xD1, 42, 0, 0, 0})) << "no int 42 in the reply";
  }
  static int port() { return server_->port(); }
  static testsupport::DevServerProcess* server_;
};

testsupport::DevServerProcess* HostilePeer::server_ = nullptr;

Bytes header(uint8_t type, uint8_t status, uint16_t length) {
  return Wire().u8(type).u8(status).u16be(length).u16be(0).u8(1).u8(0);
}

struct BeforeLogin {
  const char* name;
  std::function<Bytes()> bytes;
  bool halfClose;  // the peer stops sending but keeps listening
  friend void PrintTo(const BeforeLogin& c, std::ostream* os) { *os << c.name; }
};

class BrokenBeforeLogin : public HostilePeer, public testing::WithParamInterface<BeforeLogin> {};

TEST_P(BrokenBeforeLogin, ConnectionEnds) {
  RawClient c(port());
  c.send(GetParam().bytes());
  if (GetParam().halfClose) c.shutdownWrite();
  EXPECT_TRUE(c.closedByServer());
}

INSTANTIATE_TEST_SUITE_P(
    Streams, BrokenBeforeLogin,
    testing::Values(
        BeforeLogin{"truncated_header", [] { return Bytes{0x12, 0x01, 0x00}; }, true},
        BeforeLogin{"length_past_the_end", [] { return Wire().bytes(header(0x12, 1, 200)).bytes(Bytes(20, 0)).get(); }, true},
        BeforeLogin{"length_below_header", [] { return header(0x12, 1, 4); }, false},
        BeforeLogin{"prelogin_option_inside_table",
                    [] { return Wire().bytes(header(0x12, 1, 8 + 7)).u8(0x01).u16be(1).u16be(1).u8(0xFF).u8(0).get(); }, false},
        BeforeLogin{"batch_before_login", [] { return tdstest::packetize(0x01, RawClient::batchPayload("select 1"), 4096); }, false},
        BeforeLogin{"login7_huge_length",
                    [] {
                      Bytes login = tdstest::buildLogin(tdstest::LoginFields{});
                      login[0] = 0xF0, login[1] = 0xFF, login[2] = 0xFF, login[3] = 0xFF;
                      return tdstest::packetize(0x10, login, 4096);
                    },
                    false},
        BeforeLogin{"login7_offset_out_of_range",
                    [] {
                      Bytes login = tdstest::buildLogin(tdstest::LoginFields{});
                      login[40] = 0xF0, login[41] = 0xFF;  // ibUserName
                      return tdstest::packetize(0x10, login, 4096);
                    },
                    false},
        BeforeLogin{"login7_longer_than_its_message",
                    [] {
                      Bytes login = tdstest::buildLogin(tdstest::LoginFields{});
                      login[0] = static_cast<uint8_t>(login.size() + 100);
                      login[1] = static_cast<uint8_t>((login.size() + 100) >> 8);
                      return tdstest::packetize(0x10, login, 4096);
                    },
                    false},
        // The server offers encryption: a login with no PRELOGIN first would carry its
        // password in the clear.
        BeforeLogin{"login7_without_prelogin",
                    [] {
                      tdstest::LoginFields f;
                      f.password = kPassword;
                      return tdstest::packetize(0x10, tdstest::buildLogin(f), 4096);
                    },
                    false},
        BeforeLogin{"unknown_message_type", [] { return Wire().bytes(header(0x42, 1, 10)).u16(0).get(); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostilePeer, EndlessLoginMessageIsCutOff) {
  RawClient c(port());
  Bytes packet = Wire().bytes(header(0x10, 0, 4096)).bytes(Bytes(4088, 0x41));
  bool refused = false;
  // Well past the bound on a login message; the server stops reading and closes.
  for (int i = 0; i < 1024 && !refused; ++i) refused = !c.send(packet);
  EXPECT_TRUE(refused || c.closedByServer());
}

TEST_F(HostilePeer, WrongPasswordClosesAfterTheError) {
  RawClient c(port());
  Bytes reply = c.login(kPassword + "!");
  EXPECT_EQ(finalDoneStatus(reply), 0x0002);
  EXPECT_TRUE(contains(reply, Wire().u8(0xAA).get()));
  EXPECT_TRUE(c.closedByServer());
}

TEST_F(HostilePeer, ContentThatDoesNotDecodeGetsAnErrorAndTheConnectionGoesOn) {
  RawClient c(port());
  ASSERT_EQ(finalDoneStatus(c.login(kPassword)), 0);
  struct Case {
    const char* name;
    uint8_t type;
    Bytes payload;
  } cases[] = {
      {"ALL_HEADERS length lies", 0x01, Wire().u32(0xFFFFFFF0).u32(18).u16(2).u64(0).u32(1).get()},
      {"odd batch text", 0x01, Wire().u32(22).u32(18).u16(2).u64(0).u32(1).u8(0x41).get()},
      {"RPC parameter cut short", 0x03, Wire().u32(22).u32(18).u16(2).u64(0).u32(1).u16(0xFFFF).u16(10).u16(0).u8(0).u8(0).u8(0xE7).get()},
      {"RPC PLP claiming 2^62 bytes", 0x03,
       Wire().u32(22).u32(18).u16(2).u64(0).u32(1).u16(0xFFFF).u16(10).u16(0).u8(0).u8(0).u8(0xE7).u16(0xFFFF)
           .bytes({4, 8, 0xD0, 0, 0}).u64(1ull << 62).u32(0x7FFFFFFF).get()},
      {"unknown procedure", 0x03, Wire().u32(22).u32(18).u16(2).u64(0).u32(1).u16(0xFFFF).u16(99).u16(0).get()},
      {"transaction request cut short", 0x0E, Wire().u32(22).u32(18).u16(2).u64(0).u32(1).u8(5).get()},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    c.sendMessage(k.type, k.payload);
    Bytes reply = c.readMessage();
    EXPECT_TRUE(contains(reply, {0xAA})) << "no ERROR token";
    EXPECT_EQ(finalDoneStatus(reply) & 0x0002, 0x0002);
    Bytes ok = c.query("select 7");
    EXPECT_EQ(finalDoneStatus(ok), 0x0010);
  }
}

// Handles that were never given out, or are gone, are SQL Server's error 8179; a call without
// its handle is 201. The connection goes on either way.
TEST_F(HostilePeer, PreparedCallsWithoutAValidHandleAreRefused) {
  RawClient c(port());
  ASSERT_EQ(finalDoneStatus(c.login(kPassword)), 0);
  auto rpc = [](uint16_t procId) { return Wire().u32(22).u32(18).u16(2).u64(0).u32(1).u16(0xFFFF).u16(procId).u16(0); };
  // One unnamed INTN(4) parameter holding the handle.
  auto withHandle = [&](uint16_t procId, uint32_t handle) { return rpc(procId).u8(0).u8(0).u8(0x26).u8(4).u8(4).u32(handle).get(); };
  struct Case {
    const char* name;
    Bytes payload;
    uint32_t number;
  } cases[] = {
      {"sp_execute of a handle never given", withHandle(12, 77), 8179},
      {"sp_unprepare of a handle never given", withHandle(15, 1), 8179},
      {"sp_execute without parameters", rpc(12).get(), 201},
      {"sp_prepexec without a statement", rpc(13).u8(0).u8(1).u8(0x26).u8(4).u8(0).get(), 201},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    c.sendMessage(0x03, k.payload);
    Bytes reply = c.readMessage();
    EXPECT_TRUE(contains(reply, Wire().u8(0xAA).get())) << "no ERROR token";
    EXPECT_TRUE(contains(reply, Wire().u32(k.number).get()));
    EXPECT_EQ(finalDoneStatus(reply) & 0x0002, 0x0002);
    EXPECT_EQ(finalDoneStatus(c.query("select 7")), 0x0010);
  }
}

// A served procedure is found by ProcID or by its name in any of the forms clients send; a
// name that only looks like one, or a second request in the same message, is refused (2812).
TEST_F(HostilePeer, ProceduresAreFoundByProcIdOrByNameAndNothingElse) {
  RawClient c(port());
  ASSERT_EQ(finalDoneStatus(c.login(kPassword)), 0);
  const Bytes head = Wire().u32(22).u32(18).u16(2).u64(0).u32(1).get();
  auto byName = [&](const std::string& name) {
    return Wire().bytes(head).u16(static_cast<uint16_t>(name.size())).utf16(name).u16(0);
  };
  auto byId = [&](uint16_t procId) { return Wire().bytes(head).u16(0xFFFF).u16(procId).u16(0); };
  // sp_executesql's @stmt: an unnamed NVARCHAR(4000) holding "select 42".
  auto statement = [](Wire w) {
    const std::string text = "select 42";
    return w.u8(0).u8(0).u8(0xE7).u16(8000).bytes({4, 8, 0xD0, 0, 0}).u16(static_cast<uint16_t>(2 * text.size()))
        .utf16(text);
  };
  const Bytes int42 = {0xD1, 42, 0, 0, 0};
  struct Case {
    const char* name;
    Bytes payload;
    bool runs;
  } cases[] = {
      {"ProcID 10", statement(byId(10)).get(), true},
      {"bare name", statement(byName("sp_executesql")).get(), true},
      {"schema and upper case", statement(byName("sys.SP_EXECUTESQL")).get(), true},
      {"database, empty schema, brackets", statement(byName("master..[sp_executesql]")).get(), true},
      {"a longer name", statement(byName("sp_executesqlx")).get(), false},
      {"ProcID not served", statement(byId(99)).get(), false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    c.sendMessage(0x03, k.payload);
    Bytes reply = c.readMessage();
    EXPECT_EQ(contains(reply, int42), k.runs);
    EXPECT_EQ(contains(reply, Wire().u32(2812).get()), !k.runs);
    EXPECT_EQ(finalDoneStatus(c.query("select 7")), 0x0010);
  }
}

// Requests after the separator run in turn, each answered to its DONEPROC, the ones before
// the last with DONE_MORE; one refused does not stop the others.
TEST_F(HostilePeer, EveryRequestOfAMessageRunsWithAReplyOfItsOwn) {
  RawClient c(port());
  ASSERT_EQ(finalDoneStatus(c.login(kPassword)), 0);
  auto statement = [](Wire w, const std::string& text) {
    return w.u16(0xFFFF).u16(10).u16(0).u8(0).u8(0).u8(0xE7).u16(8000).bytes({4, 8, 0xD0, 0, 0})
        .u16(static_cast<uint16_t>(2 * text.size())).utf16(text);
  };
  Wire w = statement(Wire().u32(22).u32(18).u16(2).u64(0).u32(1), "select 41");
  w = statement(std::move(w.u8(0xFF).u16(0xFFFF).u16(99).u16(0).u8(0xFF)), "select 43");
  c.sendMessage(0x03, w.get());
  Bytes reply = c.readMessage();
  EXPECT_TRUE(contains(reply, {0xD1, 41, 0, 0, 0}));
  EXPECT_TRUE(contains(reply, Wire().u32(2812).get()));
  EXPECT_TRUE(contains(reply, {0xD1, 43, 0, 0, 0}));
  const Bytes moreProc = {0xFE, 0x01, 0x00};
  const Bytes moreErrorProc = {0xFE, 0x03, 0x00};
  EXPECT_TRUE(contains(reply, moreProc));
  EXPECT_TRUE(contains(reply, moreErrorProc));
  EXPECT_EQ(finalDoneStatus(reply), 0);
  EXPECT_EQ(finalDoneStatus(c.query("select 7")), 0x0010);
}

TEST_F(HostilePeer, ClientVanishingMidBatchEndsOnlyItsConnection) {
  RawClient c(port());
  ASSERT_EQ(finalDoneStatus(c.login(kPassword)), 0);
  Bytes stream = tdstest::packetize(0x01, RawClient::batchPayload("select '" + std::string(3000, 'x') + "'"), 512);
  stream.resize(stream.size() / 2);  // the first packets only; no EOM ever arrives
  c.send(stream);
  c.close();
}

TEST_F(HostilePeer, ClientVanishingMidReplyEndsOnlyItsConnection) {
  {
    RawClient setup(port());
    ASSERT_EQ(finalDoneStatus(setup.login(kPassword)), 0);
    setup.query("create table tempdb..vanish (s nvarchar(200))");
    setup.query("insert into tempdb..vanish values (N'" + std::string(150, 'v') + "')");
    for (int i = 0; i < 12; ++i) setup.query("insert into tempdb..vanish select s from tempdb..vanish");
  }
  RawClient c(port());
  ASSERT_EQ(finalDoneStatus(c.login(kPassword)), 0);
  c.sendMessage(0x01, RawClient::batchPayload("select a.s from tempdb..vanish a"));
  c.close();  // gone before reading 1.2 MB of rows
  RawClient cleanup(port());
  ASSERT_EQ(finalDoneStatus(cleanup.login(kPassword)), 0);
  cleanup.query("drop table tempdb..vanish");
}

TEST_F(HostilePeer, AttentionIsAcknowledgedWithDoneAttn) {
  RawClient c(port());
  ASSERT_EQ(finalDoneStatus(c.login(kPassword)), 0);
  c.query("create table tempdb..attn (s nvarchar(100))");
  c.query("insert into tempdb..attn values (N'" + std::string(80, 'a') + "')");
  for (int i = 0; i < 14; ++i) c.query("insert into tempdb..attn select s from tempdb..attn");
  c.sendMessage(0x01, RawClient::batchPayload("select s from tempdb..attn"));
  c.send(header(0x06, 1, 8));
  // Replies until the one that ends with DONE_ATTN; whatever came before it is discarded.
  bool acknowledged = false;
  for (int i = 0; i < 3 && !acknowledged; ++i) acknowledged = (finalDoneStatus(c.readMessage()) & 0x0020) != 0;
  EXPECT_TRUE(acknowledged);
  EXPECT_EQ(finalDoneStatus(c.query("drop table tempdb..attn")), 0);

  // An attention with nothing running still gets its acknowledgement.
  c.send(header(0x06, 1, 8));
  EXPECT_EQ(finalDoneStatus(c.readMessage()), 0x0020);
}

// Far more logins at once than the server takes: each client either logs in or is told why
// not (17809); none meets a bare close or reset. They stay connected until all have an
// answer, so the server stays full throughout.
TEST(LoginFlood, EveryClientLogsInOrGets17809) {
  constexpr int kClients = 2000, kCap = 100;
  testsupport::DevServerProcess server(kPassword, {}, {"--max-connections", std::to_string(kCap)});
  std::vector<std::unique_ptr<RawClient>> clients(kClients);
  std::vector<int> outcome(kClients, 0);  // 1 logged in, 2 refused with 17809, else nothing or a close
  std::atomic<int> answered{0};
  auto started = std::chrono::steady_clock::now();
  {
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i)
      threads.emplace_back([&, i] {
        try {
          clients[i] = std::make_unique<RawClient>(server.port());
          Bytes reply = clients[i]->login(kPassword);
          if (contains(reply, {0xAD})) outcome[i] = 1;
          else if (contains(reply, {0xAA}) && contains(reply, {0x91, 0x45, 0x00, 0x00})) outcome[i] = 2;
        } catch (const std::exception&) {
        }
        ++answered;
      });
    for (auto& t : threads) t.join();
  }
  auto took = std::chrono::steady_clock::now() - started;
  int in = static_cast<int>(std::count(outcome.begin(), outcome.end(), 1));
  int refused = static_cast<int>(std::count(outcome.begin(), outcome.end(), 2));
  EXPECT_EQ(in, kCap);
  EXPECT_EQ(in + refused, kClients) << kClients - in - refused << " clients got neither a login nor 17809";
  EXPECT_LT(took, std::chrono::seconds(60));
  clients.clear();
  // Once they have gone, the places are free again.
  RawClient after(server.port());
  EXPECT_TRUE(contains(after.login(kPassword), {0xAD}));
}

// ---- TLS: the handshake inside PRELOGIN packets and the records after it ----

constexpr uint8_t kEncryptOn = 0x01;

Bytes tlsRecordHeader(uint8_t type, uint16_t length) { return Wire().u8(type).u8(3).u8(3).u16be(length).get(); }

struct InHandshake {
  const char* name;
  std::function<Bytes()> bytes;  // what follows the PRELOGIN exchange
  bool halfClose;
  friend void PrintTo(const InHandshake& c, std::ostream* os) { *os << c.name; }
};

class BrokenHandshake : public HostilePeer, public testing::WithParamInterface<InHandshake> {};

TEST_P(BrokenHandshake, ConnectionEnds) {
  RawClient c(port());
  Bytes answer = c.preLogin(kEncryptOn);
  ASSERT_EQ(answer.at(32), kEncryptOn) << "the server did not agree to encrypt";
  c.send(GetParam().bytes());
  if (GetParam().halfClose) c.shutdownWrite();
  EXPECT_TRUE(c.closedByServer());
}

INSTANTIATE_TEST_SUITE_P(
    Tls, BrokenHandshake,
    testing::Values(
        InHandshake{"garbage_instead_of_tls", [] { return tdstest::packetize(0x12, Bytes(300, 0x41), 4096); }, false},
        InHandshake{"record_cut_short",
                    [] { return tdstest::packetize(0x12, Wire().bytes(tlsRecordHeader(22, 300)).bytes(Bytes(40, 1)).get(), 4096); },
                    true},
        InHandshake{"record_longer_than_tls_allows",
                    [] { return tdstest::packetize(0x12, Wire().bytes(tlsRecordHeader(22, 0xFFFF)).bytes(Bytes(100, 0)).get(), 4096); },
                    true},
        InHandshake{"client_hello_claiming_16_mb",
                    [] {
                      Wire w;
                      w.bytes(tlsRecordHeader(22, 0x4000)).u8(1).u8(0xFF).u8(0xFF).u8(0xFF).bytes(Bytes(0x4000 - 4, 0));
                      for (int i = 0; i < 5; ++i) w.bytes(tlsRecordHeader(22, 0x4000)).bytes(Bytes(0x4000, 0));
                      return tdstest::packetize(0x12, w.get(), 4096);
                    },
                    false},
        InHandshake{"login7_in_the_clear_when_the_session_must_be_encrypted",
                    [] { return tdstest::packetize(0x10, tdstest::buildLogin(tdstest::LoginFields{}), 4096); }, false},
        InHandshake{"batch_packet_in_the_middle",
                    [] { return tdstest::packetize(0x01, RawClient::batchPayload("select 1"), 4096); }, false},
        InHandshake{"nothing_then_end", [] { return Bytes{}; }, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostilePeer, ClientStoppingMidHandshakeHoldsOnlyItsOwnConnection) {
  RawClient stalled(port());
  stalled.preLogin(kEncryptOn);
  TlsTestClient tls(stalled);
  EXPECT_FALSE(tls.handshake(1));  // ClientHello sent, the server's flight never answered
  // While it waits, others log in; over TLS too.
  RawClient other(port());
  other.preLogin(kEncryptOn);
  TlsTestClient otherTls(other);
  ASSERT_TRUE(otherTls.handshake());
  EXPECT_EQ(finalDoneStatus(otherTls.login(kPassword)), 0);
  EXPECT_TRUE(contains(otherTls.query("select 41 + 1"), {0xD1, 42, 0, 0, 0}));
  stalled.shutdownWrite();
  EXPECT_TRUE(stalled.closedByServer());
}

struct AfterHandshake {
  const char* name;
  std::function<Bytes(TlsTestClient&)> bytes;  // raw bytes after a completed handshake
  bool halfClose;
  friend void PrintTo(const AfterHandshake& c, std::ostream* os) { *os << c.name; }
};

class BrokenRecords : public HostilePeer, public testing::WithParamInterface<AfterHandshake> {};

TEST_P(BrokenRecords, ConnectionEnds) {
  RawClient c(port());
  c.preLogin(kEncryptOn);
  TlsTestClient tls(c);
  ASSERT_TRUE(tls.handshake());
  c.send(GetParam().bytes(tls));
  if (GetParam().halfClose) c.shutdownWrite();
  EXPECT_TRUE(c.closedByServer());
}

INSTANTIATE_TEST_SUITE_P(
    Tls, BrokenRecords,
    testing::Values(
        AfterHandshake{"login_record_cut_short",
                       [](TlsTestClient& t) {
                         Bytes sealed = t.seal(tdstest::packetize(0x10, tdstest::buildLogin(tdstest::LoginFields{}), 4096));
                         sealed.resize(sealed.size() - 10);
                         return sealed;
                       },
                       true},
        AfterHandshake{"record_with_a_forged_body",
                       [](TlsTestClient& t) {
                         Bytes sealed = t.seal(tdstest::packetize(0x10, tdstest::buildLogin(tdstest::LoginFields{}), 4096));
                         sealed[sealed.size() / 2] ^= 0x5A;
                         return sealed;
                       },
                       false},
        AfterHandshake{"plain_tds_instead_of_records",
                       [](TlsTestClient&) { return tdstest::packetize(0x10, tdstest::buildLogin(tdstest::LoginFields{}), 4096); },
                       false},
        AfterHandshake{"record_longer_than_tls_allows",
                       [](TlsTestClient&) { return Wire().bytes(tlsRecordHeader(23, 0xFFFF)).bytes(Bytes(64, 0)).get(); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ENCRYPT_OFF means "encrypt the login only": a client that then skips the handshake and sends
// its LOGIN7 in the clear is refused before any of the login is looked at.
TEST_F(HostilePeer, LoginInTheClearAfterAgreeingToEncryptItIsRefused) {
  RawClient c(port());
  Bytes answer = c.preLogin(0x00);
  ASSERT_EQ(answer.at(32), 0x00) << "the server did not agree to encrypt the login";
  tdstest::LoginFields f;
  f.password = kPassword;
  c.sendMessage(0x10, tdstest::buildLogin(f));
  bool closed = false;
  Bytes reply = c.readMessage(&closed);
  EXPECT_TRUE(closed);
  EXPECT_FALSE(contains(reply, {0xAD})) << "LOGINACK for a login sent in the clear";
}

TEST_F(HostilePeer, RenegotiationGetsAnAlertAndTheConnectionCloses) {
  RawClient c(port());
  c.preLogin(kEncryptOn);
  TlsTestClient tls(c);
  ASSERT_TRUE(tls.handshake());
  ASSERT_EQ(finalDoneStatus(tls.login(kPassword)), 0);
  tls.renegotiate();
  // readMessage gives up after 20 s of silence; the server answers at once.
  auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(tls.readMessage().empty());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_TRUE(tls.receivedAlert()) << "no TLS alert before the close";
}

// Only AEAD suites with forward secrecy: a client that offers nothing else fails its handshake.
TEST_F(HostilePeer, CbcAndStaticRsaSuitesAreNotNegotiated) {
  for (const char* suites : {"ECDHE-ECDSA-AES128-SHA256:ECDHE-ECDSA-AES256-SHA:ECDHE-RSA-AES128-SHA", "AES128-GCM-SHA256"}) {
    RawClient c(port());
    c.preLogin(kEncryptOn);
    TlsTestClient tls(c, suites);
    EXPECT_FALSE(tls.handshake()) << suites;
  }
  RawClient c(port());
  c.preLogin(kEncryptOn);
  TlsTestClient tls(c, "ECDHE-ECDSA-AES128-SHA:ECDHE-ECDSA-AES256-GCM-SHA384");
  ASSERT_TRUE(tls.handshake());
  EXPECT_STREQ(tls.cipher(), "ECDHE-ECDSA-AES256-GCM-SHA384");
}

TEST_F(HostilePeer, ForgedRecordAfterLoginEndsTheSession) {
  RawClient c(port());
  c.preLogin(kEncryptOn);
  TlsTestClient tls(c);
  ASSERT_TRUE(tls.handshake());
  ASSERT_EQ(finalDoneStatus(tls.login(kPassword)), 0);
  Bytes sealed = tls.seal(tdstest::packetize(0x01, RawClient::batchPayload("select 1"), 4096));
  sealed.back() ^= 0x01;
  c.send(sealed);
  EXPECT_TRUE(c.closedByServer());
}

TEST_F(HostilePeer, AttentionInsideTlsIsAcknowledged) {
  RawClient c(port());
  c.preLogin(kEncryptOn);
  TlsTestClient tls(c);
  ASSERT_TRUE(tls.handshake());
  ASSERT_EQ(finalDoneStatus(tls.login(kPassword)), 0);
  tls.query("create table tempdb..tls_attn (s nvarchar(100))");
  tls.query("insert into tempdb..tls_attn values (N'" + std::string(80, 'a') + "')");
  for (int i = 0; i < 14; ++i) tls.query("insert into tempdb..tls_attn select s from tempdb..tls_attn");
  tls.sendMessage(0x01, RawClient::batchPayload("select s from tempdb..tls_attn"));
  c.send(tls.seal(header(0x06, 1, 8)));
  bool acknowledged = false;
  for (int i = 0; i < 3 && !acknowledged; ++i) acknowledged = (finalDoneStatus(tls.readMessage()) & 0x0020) != 0;
  EXPECT_TRUE(acknowledged);
  EXPECT_EQ(finalDoneStatus(tls.query("drop table tempdb..tls_attn")), 0);
}

}  // namespace
