// Logging in through the login state and the real stack: passwords that the connection string
// must quote reach the stand-in whole, a wrong one is refused, and every opening composes its
// own string.
#include <gtest/gtest.h>

#include "db/connection.h"
#include "devserver_process.h"
#include "platform/run_time_error.h"
#include "startup/mod_login.h"

namespace {

void Login(const testsupport::DevServerProcess& server, const std::string& password) {
  modLogin::cn = std::make_unique<db::Connection>();
  modLogin::strServer = server.dataSource();
  modLogin::strUserID = "SA";
  modLogin::strPassword = password;
}

struct PasswordCase {
  const char* name;
  std::string password;
  friend void PrintTo(const PasswordCase& c, std::ostream* os) { *os << c.name; }
};

class PasswordTest : public testing::TestWithParam<PasswordCase> {};

TEST_P(PasswordTest, ReachesTheServerWhole) {
  testsupport::DevServerProcess server(GetParam().password);
  Login(server, GetParam().password);
  modLogin::OpenConnection("master");
  EXPECT_EQ(modLogin::cn->State(), db::adStateOpen);
  modLogin::cn->Close();
}

INSTANTIATE_TEST_SUITE_P(
    Passwords, PasswordTest,
    testing::Values(PasswordCase{"SemicolonBraceQuotesAndBlank", "a;b}c'd\"e f"},
                    PasswordCase{"EndsInBrace", "ends in brace}"},
                    PasswordCase{"DoubledBraces", "{braced}}"},
                    PasswordCase{"LooksLikeKeywords", "=;PWD=x;UID=evil;"},
                    PasswordCase{"Chinese", "账套 密码;中文"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OpenConnectionTest, WrongPasswordIsRefusedWithTheServersText) {
  testsupport::DevServerProcess server("right;pass");
  Login(server, "right;pas");
  try {
    modLogin::OpenConnection("master");
    ADD_FAILURE() << "logged in";
  } catch (const platform::RunTimeError& e) {
    EXPECT_EQ(e.number(), platform::kErrProviderLogin);
    EXPECT_EQ(e.description(), "Login failed for user 'SA'.");
  }
  EXPECT_EQ(modLogin::cn->State(), db::adStateClosed);
}

TEST(OpenConnectionTest, EachOpeningComposesItsOwnString) {
  testsupport::DevServerProcess server("pw");
  Login(server, "pw");
  modLogin::OpenConnection("master");
  EXPECT_EQ(modLogin::strConnect, modLogin::BuildConnectString("master"));
  EXPECT_EQ(modLogin::cn->ConnectionString(), modLogin::strConnect);
  modLogin::cn->Close();
  modLogin::OpenConnection("tempdb");
  EXPECT_EQ(modLogin::strConnect,
            "Provider=SQLOLEDB.1;Persist Security Info=False;User ID=SA;PWD=pw;Initial Catalog=tempdb;"
            "Data Source=" + server.dataSource());
  EXPECT_EQ(modLogin::cn->ConnectionString(), modLogin::strConnect);
  modLogin::cn->Close();
}

}  // namespace
