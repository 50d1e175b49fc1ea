// The connection string the login state composes, and reading it back as the database layer
// does: what the user typed must come out unchanged.
#include <gtest/gtest.h>

#include "db/oledb_connect_string.h"
#include "startup/mod_login.h"

namespace {

struct ConnectCase {
  const char* name;
  std::string user, password, catalog, server;
  std::string expected;
  friend void PrintTo(const ConnectCase& c, std::ostream* os) { *os << c.name; }
};

const std::string kHead = "Provider=SQLOLEDB.1;Persist Security Info=False;User ID=";

std::vector<ConnectCase> Cases() {
  return {
      {"Plain", "SA", "secret", "master", "127.0.0.1",
       kHead + "SA;PWD=secret;Initial Catalog=master;Data Source=127.0.0.1"},
      {"EmptyPassword", "SA", "", "master", "127.0.0.1",
       kHead + "SA;PWD=;Initial Catalog=master;Data Source=127.0.0.1"},
      {"EmptyCatalog", "SA", "pw", "", "srv,1433", kHead + "SA;PWD=pw;Initial Catalog=;Data Source=srv,1433"},
      {"SemicolonInPassword", "SA", "a;b", "master", "h", kHead + "SA;PWD=\"a;b\";Initial Catalog=master;Data Source=h"},
      {"DoubleQuotesDoubled", "SA", "say \"hi\"", "master", "h",
       kHead + "SA;PWD=\"say \"\"hi\"\"\";Initial Catalog=master;Data Source=h"},
      {"SingleQuote", "SA", "it's", "master", "h", kHead + "SA;PWD=\"it's\";Initial Catalog=master;Data Source=h"},
      {"LeadingBlank", "SA", " pw", "master", "h", kHead + "SA;PWD=\" pw\";Initial Catalog=master;Data Source=h"},
      {"TrailingBlank", "SA", "pw ", "master", "h", kHead + "SA;PWD=\"pw \";Initial Catalog=master;Data Source=h"},
      {"InnerBlankOnly", "SA", "p w", "master", "h", kHead + "SA;PWD=p w;Initial Catalog=master;Data Source=h"},
      {"OnlyBlanks", "SA", "  ", "master", "h", kHead + "SA;PWD=\"  \";Initial Catalog=master;Data Source=h"},
      {"EqualsAndBracesPlain", "SA", "a=b{c}", "master", "h", kHead + "SA;PWD=a=b{c};Initial Catalog=master;Data Source=h"},
      {"QuoteInServerAndCatalog", "SA", "pw", "AIS'2025", "h;x",
       kHead + "SA;PWD=pw;Initial Catalog=\"AIS'2025\";Data Source=\"h;x\""},
      {"EverythingAtOnce", "SA", "a;b}c'd\"e f", "账套]1", "srv\\K3",
       kHead + "SA;PWD=\"a;b}c'd\"\"e f\";Initial Catalog=账套]1;Data Source=srv\\K3"},
  };
}

class BuildConnectStringTest : public testing::TestWithParam<ConnectCase> {
 protected:
  void SetUp() override {
    modLogin::strUserID = GetParam().user;
    modLogin::strPassword = GetParam().password;
    modLogin::strServer = GetParam().server;
  }
};

TEST_P(BuildConnectStringTest, Composes) {
  EXPECT_EQ(modLogin::BuildConnectString(GetParam().catalog), GetParam().expected);
}

TEST_P(BuildConnectStringTest, ReadsBackUnchanged) {
  auto items = db::ParseConnectString(modLogin::BuildConnectString(GetParam().catalog));
  std::vector<std::pair<std::string, std::string>> got;
  for (auto& item : items) got.emplace_back(item.keyword, item.value);
  std::vector<std::pair<std::string, std::string>> expected = {
      {"Provider", "SQLOLEDB.1"},        {"Persist Security Info", "False"},
      {"User ID", GetParam().user},      {"PWD", GetParam().password},
      {"Initial Catalog", GetParam().catalog}, {"Data Source", GetParam().server}};
  EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(Table, BuildConnectStringTest, testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BuildConnectStringTest, ChangesNothing) {
  modLogin::strUserID = "SA";
  modLogin::strPassword = "pw";
  modLogin::strServer = "h";
  modLogin::strConnect = "before";
  modLogin::BuildConnectString("master");
  EXPECT_EQ(modLogin::strConnect, "before");
  EXPECT_EQ(modLogin::strPassword, "pw");
}

}  // namespace
