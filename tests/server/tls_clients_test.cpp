// TLS with clients nobody here wrote (FreeTDS tsql, pytds, tedious), over a recording relay that
// shows what crossed the loopback in the clear: never the LOGIN7, and no query text when the
// whole session is encrypted.
#include <gtest/gtest.h>

#include "devserver_process.h"
#include "recording_relay.h"
#include "run_process.h"
#include "tls_files.h"

namespace {

using servertest::runProcess;
using testsupport::RecordingRelay;

const std::string kPassword = "Tls-Pa55word";
const std::string kMarker = "clear_text_marker_7Q";
const std::string kQuery = "select '" + kMarker + "' as m";

enum class Server { Offering, Forcing };
enum class Client { Tsql, PytdsLogin, PytdsSession, TediousEncrypt };

struct Case {
  const char* name;
  Client client;
  Server server;
  bool queryHidden;  // the whole session in TLS
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class TlsClients : public testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() {
    files_ = new testsupport::TlsFiles;
    offering_ = new testsupport::DevServerProcess(kPassword, {}, files_->serverArgs());
    auto forced = files_->serverArgs();
    forced.push_back("--force-encryption");
    forcing_ = new testsupport::DevServerProcess(kPassword, {}, forced);
  }
  static void TearDownTestSuite() {
    delete offering_;
    delete forcing_;
    delete files_;
  }

  static int serverPort(Server s) { return (s == Server::Forcing ? forcing_ : offering_)->port(); }

  static servertest::ProcessResult run(Client client, int port, const std::string& sql) {
    std::vector<std::pair<std::string, std::string>> env = {{"MSSQL_SA_PASSWORD", kPassword}};
    std::string p = std::to_string(port);
    switch (client) {
      case Client::Tsql:
        return runProcess({"tsql", "-H", "127.0.0.1", "-p", p, "-U", "SA", "-P", kPassword}, sql + "\ngo\n");
      case Client::PytdsLogin:
      case Client::PytdsSession:
        return runProcess({"/usr/bin/python3", testsupport::testsSourceDir() + "/server/pytds_tls_client.py", p,
                           client == Client::PytdsLogin ? "login" : "session", files_->cert(), sql},
                          "", env);
      case Client::TediousEncrypt:
        env.emplace_back("NODE_PATH", ACCTCHECK_NODE_MODULES);
        return runProcess({"node", testsupport::testsSourceDir() + "/server/tedious_client.js", p, "true", sql}, "",
                          env);
    }
    return {};
  }

  static testsupport::TlsFiles* files_;
  static testsupport::DevServerProcess* offering_;
  static testsupport::DevServerProcess* forcing_;
};

testsupport::TlsFiles* TlsClients::files_ = nullptr;
testsupport::DevServerProcess* TlsClients::offering_ = nullptr;
testsupport::DevServerProcess* TlsClients::forcing_ = nullptr;

TEST_P(TlsClients, LogsInAndQueriesWithNothingSecretInTheClear) {
  const Case& c = GetParam();
  std::vector<uint8_t> wire;
  {
    RecordingRelay relay(serverPort(c.server));
    auto r = run(c.client, relay.port(), kQuery);
    EXPECT_NE(r.output.find(kMarker), std::string::npos) << r.output;
    wire = relay.clientBytes();
  }
  auto view = testsupport::readClearView(wire);
  ASSERT_TRUE(view.readToEnd) << "the client's stream is neither TDS nor TLS";
  EXPECT_GT(view.tlsRecords, 0);
  EXPECT_EQ(std::count(view.packetTypes.begin(), view.packetTypes.end(), 0x10), 0) << "LOGIN7 in the clear";
  bool queryInClear = testsupport::containsBytes(wire, testsupport::utf16le(kMarker));
  EXPECT_EQ(queryInClear, !c.queryHidden);
}

INSTANTIATE_TEST_SUITE_P(
    Clients, TlsClients,
    testing::Values(Case{"tsql_login_only", Client::Tsql, Server::Offering, false},
                    Case{"tsql_forced", Client::Tsql, Server::Forcing, true},
                    Case{"pytds_login_only", Client::PytdsLogin, Server::Offering, false},
                    Case{"pytds_login_only_asked_of_a_forcing_server", Client::PytdsLogin, Server::Forcing, true},
                    Case{"pytds_session", Client::PytdsSession, Server::Offering, true},
                    Case{"pytds_forced", Client::PytdsSession, Server::Forcing, true},
                    Case{"tedious_encrypt_true", Client::TediousEncrypt, Server::Offering, true},
                    Case{"tedious_forced", Client::TediousEncrypt, Server::Forcing, true}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A client that cannot encrypt is refused by a forcing server, with the client's own words;
// the server goes on serving.
TEST_F(TlsClients, ForcingServerRefusesClientsWithoutTls) {
  auto py = runProcess({"/usr/bin/python3", testsupport::testsSourceDir() + "/server/pytds_tls_client.py",
                        std::to_string(forcing_->port()), "plain", "", kQuery},
                       "", {{"MSSQL_SA_PASSWORD", kPassword}});
  EXPECT_EQ(py.exitCode, 1);
  EXPECT_NE(py.output.find("encryption enabled but it is required by server"), std::string::npos) << py.output;
  auto node = runProcess({"node", testsupport::testsSourceDir() + "/server/tedious_client.js",
                          std::to_string(forcing_->port()), "false", kQuery},
                         "", {{"MSSQL_SA_PASSWORD", kPassword}, {"NODE_PATH", ACCTCHECK_NODE_MODULES}});
  EXPECT_EQ(node.exitCode, 1);
  EXPECT_NE(node.output.find("Server requires encryption"), std::string::npos) << node.output;
  auto after = run(Client::Tsql, forcing_->port(), kQuery);
  EXPECT_NE(after.output.find(kMarker), std::string::npos) << after.output;
}

// Without --tls-cert the server makes its own certificate; a client that does not check it gets in.
TEST(TlsSelfSigned, ClientsThatTrustTheServerGetIn) {
  testsupport::DevServerProcess server(kPassword, {}, {"--force-encryption"});
  auto r = runProcess({"tsql", "-H", "127.0.0.1", "-p", std::to_string(server.port()), "-U", "SA", "-P", kPassword},
                      kQuery + "\ngo\n");
  EXPECT_NE(r.output.find(kMarker), std::string::npos) << r.output;
  auto node = runProcess({"node", testsupport::testsSourceDir() + "/server/tedious_client.js",
                          std::to_string(server.port()), "true", kQuery},
                         "", {{"MSSQL_SA_PASSWORD", kPassword}, {"NODE_PATH", ACCTCHECK_NODE_MODULES}});
  EXPECT_NE(node.output.find(kMarker), std::string::npos) << node.output;
}

// With --no-encryption nothing changes from plain TDS: tsql's request for TLS is declined and
// the LOGIN7 goes in the clear, as it must to a server that says ENCRYPT_NOT_SUP.
TEST(TlsOff, NoEncryptionStaysPlain) {
  testsupport::DevServerProcess server(kPassword, {}, {"--no-encryption"});
  RecordingRelay relay(server.port());
  auto r = runProcess({"tsql", "-H", "127.0.0.1", "-p", std::to_string(relay.port()), "-U", "SA", "-P", kPassword},
                      kQuery + "\ngo\n");
  EXPECT_NE(r.output.find(kMarker), std::string::npos) << r.output;
  auto view = testsupport::readClearView(relay.clientBytes());
  EXPECT_EQ(view.tlsRecords, 0);
  EXPECT_EQ(std::count(view.packetTypes.begin(), view.packetTypes.end(), 0x10), 1);
}

}  // namespace
