// Sessions side by side through the project's own raw TDS client: a client that never reads
// its reply stalls nobody else, and an attention stops a long statement at once, with the
// DONE that acknowledges it, and the session goes on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "devserver_process.h"
#include "raw_client.h"

namespace {

using namespace servertest;
using Clock = std::chrono::steady_clock;

// User and system CPU time of process `pid` so far, in clock ticks; -1 when unreadable.
long cpuTicks(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return -1;
  // The command name may hold blanks: the fields are counted from its closing parenthesis.
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  long user = 0, system = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) user = std::stol(field);
    if (i == 15) system = std::stol(field);
  }
  return user + system;
}

const std::string kPassword = "Sessions-Pa55";

class Sessions : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new testsupport::DevServerProcess(kPassword);
    RawClient c(server_->port());
    c.login(kPassword);
    std::string rows;
    for (int i = 0; i < 200; ++i) rows += (i ? ",(" : "(") + std::to_string(i) + ", '" + std::string(300, 'x') + "')";
    c.query("create table tempdb..wide (n int, x varchar(300)) insert into tempdb..wide values " + rows);
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  static testsupport::DevServerProcess* server_;
};

testsupport::DevServerProcess* Sessions::server_ = nullptr;

const Bytes kInt42 = {0xD1, 42, 0, 0, 0};

TEST_F(Sessions, AClientThatNeverReadsDelaysNobody) {
  RawClient stalled(server_->port());
  stalled.login(kPassword);
  // Some 2.4 GB of rows: far past what the socket buffers hold, and never read.
  stalled.sendMessage(0x01, RawClient::batchPayload(
                                "select a.x, b.x from tempdb..wide a cross join tempdb..wide b cross join tempdb..wide d"));
  for (int i = 0; i < 3; ++i) {
    auto started = Clock::now();
    RawClient other(server_->port());
    ASSERT_EQ(finalDoneStatus(other.login(kPassword)), 0);
    EXPECT_TRUE(contains(other.query("select 41 + 1"), kInt42));
    EXPECT_TRUE(contains(other.query("update tempdb..wide set n = n where n = 1"), {0xFD}));
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));
  }
}

TEST_F(Sessions, AnAttentionStopsALongStatement) {
  RawClient c(server_->port());
  c.login(kPassword);
  c.sendMessage(0x01, RawClient::batchPayload("select count(*) from tempdb..wide a cross join tempdb..wide b "
                                              "cross join tempdb..wide d cross join tempdb..wide e"));
  // The attention goes once the server is seen working on the statement: CPU time it spends.
  const long before = cpuTicks(server_->pid());
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (cpuTicks(server_->pid()) < before + sysconf(_SC_CLK_TCK) / 5 && Clock::now() < deadline)
    ::usleep(10 * 1000);
  ASSERT_GE(cpuTicks(server_->pid()), before + sysconf(_SC_CLK_TCK) / 5) << "the statement never ran";
  auto started = Clock::now();
  c.sendMessage(0x06, {});
  Bytes reply = c.readMessage();
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(3));
  int status = finalDoneStatus(reply);
  ASSERT_GE(status, 0);
  EXPECT_TRUE(status & 0x20) << "no DONE_ATTN in the reply";
  EXPECT_TRUE(contains(c.query("select 41 + 1"), kInt42));
}

}  // namespace
