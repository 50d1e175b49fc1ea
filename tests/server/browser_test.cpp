// The stand-in's SQL Server Browser answers, asked over UDP as clients ask them: which requests
// get the instance's TCP port, and which get silence. The Browser here listens on a port the
// system picks, so these run beside everything else; the lookups on 1434 are in
// browser_lookup_test.cpp.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>

#include "devserver_process.h"

namespace {

const std::string kPassword = "Browser-Pa55";

// One datagram to the Browser; its answer, or nothing within `waitMs`.
std::optional<std::string> ask(int port, const std::string& request, int waitMs = 300) {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  pollfd p{fd, POLLIN, 0};
  std::optional<std::string> answer;
  if (::poll(&p, 1, waitMs) == 1) {
    char buffer[2048];
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n > 0) answer = std::string(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return answer;
}

class Browser : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new testsupport::DevServerProcess(kPassword, {}, {"--instance", "ACCT2019", "--browser-port", "0"});
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  static testsupport::DevServerProcess* server_;
};

testsupport::DevServerProcess* Browser::server_ = nullptr;

TEST_F(Browser, AnswersForItsInstanceAndStaysSilentOtherwise) {
  ASSERT_GT(server_->browserPort(), 0);
  const std::string line = "InstanceName;ACCT2019;IsClustered;No;Version;15.0.2000.5;tcp;" +
                           std::to_string(server_->port()) + ";;";
  struct Case {
    const char* name;
    std::string request;
    bool answered;
  } cases[] = {
      {"CLNT_UCAST_INST", std::string("\x04" "ACCT2019", 9) + '\0', true},
      {"CLNT_UCAST_INST in another case", std::string("\x04" "acct2019", 9) + '\0', true},
      {"CLNT_UCAST_INST without its NUL", "\x04" "ACCT2019", true},
      {"CLNT_UCAST_EX", "\x03", true},
      {"CLNT_BCAST_EX sent to it", "\x02", true},
      {"unknown instance", std::string("\x04" "OTHER", 6) + '\0', false},
      {"a name that only starts like it", std::string("\x04" "ACCT20190", 10) + '\0', false},
      {"empty name", std::string("\x04", 1) + '\0', false},
      {"name longer than 32 bytes", "\x04" + std::string(40, 'A'), false},
      {"bytes after the NUL", std::string("\x04" "ACCT2019", 9) + '\0' + "x", false},
      {"CLNT_UCAST_EX with bytes after it", "\x03x", false},
      {"CLNT_UCAST_DAC", std::string("\x0F\x01" "ACCT2019", 10), false},
      {"unknown request", "\x42hello", false},
      {"long datagram", std::string(1000, '\x03'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = ask(server_->browserPort(), c.request);
    ASSERT_EQ(answer.has_value(), c.answered);
    if (!answer) continue;
    ASSERT_GE(answer->size(), 3u);
    EXPECT_EQ(static_cast<uint8_t>((*answer)[0]), 0x05);  // SVR_RESP
    std::size_t length = static_cast<uint8_t>((*answer)[1]) | (static_cast<uint8_t>((*answer)[2]) << 8);
    EXPECT_EQ(length, answer->size() - 3);
    EXPECT_EQ(answer->rfind("ServerName;", 3), 3u);
    EXPECT_NE(answer->find(line), std::string::npos) << *answer;
  }
  // After all that, still answering.
  EXPECT_TRUE(ask(server_->browserPort(), "\x03").has_value());
}

TEST_F(Browser, ASecondServerCannotTakeTheSamePort) {
  EXPECT_THROW(testsupport::DevServerProcess(kPassword, {}, {"--instance", "SECOND", "--browser-port",
                                                              std::to_string(server_->browserPort())}),
               std::runtime_error);
}

TEST(BrowserVersion, AnswersWithTheVersionThatTheServerPosesAs) {
  testsupport::DevServerProcess server(kPassword, {}, {"--instance", "OLD", "--browser-port", "0", "--server-version", "2005"});
  auto answer = ask(server.browserPort(), "\x03");
  ASSERT_TRUE(answer);
  EXPECT_NE(answer->find(";Version;9.00.5000.00;tcp;" + std::to_string(server.port()) + ";;"), std::string::npos) << *answer;
}

}  // namespace
