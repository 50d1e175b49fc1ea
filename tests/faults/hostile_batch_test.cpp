// Batches no client of the tool sends but a network can deliver: megabytes of text, and a batch
// whose packets stop arriving. Each must end in an answer, a clean refusal or the end of its
// own connection; the server goes on serving others, and the account sets keep every table,
// column and row, read back through the tool's database layer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database_snapshot.h"
#include "devserver_process.h"
#include "raw_client.h"

namespace {

using namespace servertest;

const std::string kPassword = "Fault-Pa55";

std::vector<std::string> snapshot(const std::string& dataSource) {
  return testsupport::databaseSnapshot(dataSource, kPassword);
}

bool hasError(const Bytes& reply) { return contains(reply, {0xAA}); }

// A logged-in client gets the right answer to a small query.
void expectServing(int port) {
  RawClient ok(port);
  ASSERT_EQ(finalDoneStatus(ok.login(kPassword)), 0) << "login failed";
  EXPECT_TRUE(contains(ok.query("select 41 + 1"), {0xD1, 42, 0, 0, 0})) << "no int 42 in the reply";
}

class HostileBatch : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new testsupport::DevServerProcess(
        kPassword, {testsupport::testsSourceDir() + "/faults/fixtures/pair.sql"});
    before_ = new std::vector<std::string>(snapshot(server_->dataSource()));
    ASSERT_FALSE(before_->empty());
  }
  static void TearDownTestSuite() {
    delete before_;
    delete server_;
  }
  void TearDown() override {
    expectServing(port());
    EXPECT_EQ(snapshot(server_->dataSource()), *before_) << "the account sets changed";
  }
  static int port() { return server_->port(); }

  static testsupport::DevServerProcess* server_;
  static std::vector<std::string>* before_;
};

testsupport::DevServerProcess* HostileBatch::server_ = nullptr;
std::vector<std::string>* HostileBatch::before_ = nullptr;

// Megabytes of batch text in a comment, in a literal, and past the bound on a request. Within the
// bound the batch is run (an answer or an error token, then the final DONE) and the connection
// goes on; past it the server may instead close this connection, but only this one.
struct LargeBatch {
  const char* name;
  std::string text;
  bool withinBound;
  friend void PrintTo(const LargeBatch& c, std::ostream* os) { *os << c.name; }
};

class HugeBatch : public HostileBatch, public testing::WithParamInterface<LargeBatch> {};

TEST_P(HugeBatch, IsRunOrRefusedAndTheServerGoesOn) {
  const LargeBatch& batch = GetParam();
  RawClient c(port());
  ASSERT_EQ(finalDoneStatus(c.login(kPassword)), 0);
  if (!c.sendMessage(0x01, RawClient::batchPayload(batch.text))) {
    EXPECT_FALSE(batch.withinBound) << "the server stopped reading a batch within its bound";
    return;
  }
  bool closed = false;
  Bytes reply = c.readMessage(&closed);
  if (closed) {
    EXPECT_FALSE(batch.withinBound) << "the server closed on a batch within its bound";
    return;
  }
  const int status = finalDoneStatus(reply);
  ASSERT_NE(status, -1) << "the reply does not end with a DONE";
  EXPECT_EQ((status & 0x0002) != 0, hasError(reply)) << "error flag and error token disagree";
  EXPECT_TRUE(contains(c.query("select 41 + 1"), {0xD1, 42, 0, 0, 0}));
}

const std::string kEightMiB(std::size_t{8} << 20, 'x');

INSTANTIATE_TEST_SUITE_P(
    Text, HugeBatch,
    testing::Values(LargeBatch{"comment_of_8_MiB", "/*" + kEightMiB + "*/ select 42", true},
                    LargeBatch{"literal_of_8_MiB", "select len('" + kEightMiB + "')", true},
                    LargeBatch{"statements_of_8_MiB",
                               [] {
                                 std::string text;
                                 while (text.size() < (std::size_t{8} << 20))
                                   text += "select 1 where 1=0\n";
                                 return text;
                               }(),
                               true},
                    // UTF-16 on the wire: 40 Mi characters are 80 MiB, past the 64 MiB bound.
                    LargeBatch{"past_the_request_bound", "--" + std::string(std::size_t{40} << 20, 'y'),
                               false}),
    [](const auto& info) { return std::string(info.param.name); });

// Batches nested or chained far past what the engine takes: each is refused with 191 (an ERROR
// token carrying 191 = 0xBF) on its own connection, while a client logged in before goes on.
struct DeepBatch {
  const char* name;
  std::string text;
  friend void PrintTo(const DeepBatch& c, std::ostream* os) { *os << c.name; }
};

class NestedTooDeeply : public HostileBatch, public testing::WithParamInterface<DeepBatch> {};

TEST_P(NestedTooDeeply, IsRefusedWith191AndOthersAreServed) {
  RawClient other(port());
  ASSERT_EQ(finalDoneStatus(other.login(kPassword)), 0);
  RawClient deep(port());
  ASSERT_EQ(finalDoneStatus(deep.login(kPassword)), 0);
  Bytes reply = deep.query(GetParam().text);
  EXPECT_TRUE(contains(reply, {0xAA})) << "no error token";
  EXPECT_TRUE(contains(reply, {0xBF, 0x00, 0x00, 0x00})) << "the error is not 191";
  EXPECT_TRUE(contains(other.query("select 41 + 1"), {0xD1, 42, 0, 0, 0}));
  EXPECT_TRUE(contains(deep.query("select 41 + 1"), {0xD1, 42, 0, 0, 0}));
}

std::string repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, NestedTooDeeply,
    testing::Values(DeepBatch{"sum_of_20000_terms", "select 1" + repeated("+1", 19999)},
                    DeepBatch{"product_of_20000_terms", "select 1" + repeated("*1", 19999)},
                    DeepBatch{"sum_in_where", "select 1 where 1 = 1" + repeated("+1", 19999)},
                    DeepBatch{"parentheses", "select " + repeated("(", 20000) + "1" +
                                                 repeated(")", 20000)},
                    DeepBatch{"unary_minus", "select " + repeated("- ", 20000) + "1"},
                    DeepBatch{"joins", "select 1 from (select 1 as a) t" +
                                           repeated(" join (select 1 as a) u on 1=1", 20000)}),
    [](const auto& info) { return std::string(info.param.name); });

// The first packets of a batch, never its last one.
Bytes firstHalfOfBatch() {
  Bytes stream = tdstest::packetize(
      0x01, RawClient::batchPayload("select '" + std::string(20000, 's') + "'"), 4096);
  stream.resize(stream.size() / 2);
  return stream;
}

TEST_F(HostileBatch, StalledBatchHoldsUpNobodyAndEndsWhenItsClientLeaves) {
  RawClient stalled(port());
  ASSERT_EQ(finalDoneStatus(stalled.login(kPassword)), 0);
  ASSERT_TRUE(stalled.send(firstHalfOfBatch()));
  // While the batch waits for its remaining packets, others log in, read and check as usual.
  expectServing(port());
  EXPECT_EQ(snapshot(server_->dataSource()), *before_);
  stalled.close();
}

TEST_F(HostileBatch, StalledBatchThatStopsSendingEndsItsConnection) {
  RawClient stalled(port());
  ASSERT_EQ(finalDoneStatus(stalled.login(kPassword)), 0);
  ASSERT_TRUE(stalled.send(firstHalfOfBatch()));
  expectServing(port());
  stalled.shutdownWrite();
  EXPECT_TRUE(stalled.closedByServer());
}

}  // namespace
