// From the OLE DB string to the ODBC string of FreeTDS and of Microsoft's drivers: server forms,
// brace quoting, values the driver cannot carry, provider and driver names, and which driver is
// chosen. Microsoft's strings are checked as text: those drivers cannot be installed here.
#include "db/odbc_connect_string.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "db/ado_errors.h"
#include "platform/run_time_error.h"

namespace db {
namespace {

struct DataSourceCase {
  const char* name;
  std::string text;
  std::string host;
  std::string instance;
  std::optional<int> port;
  friend void PrintTo(const DataSourceCase& c, std::ostream* os) { *os << c.name; }
};

class ParseDataSourceTest : public testing::TestWithParam<DataSourceCase> {};

TEST_P(ParseDataSourceTest, SplitsHostInstanceAndPort) {
  auto address = ParseDataSource(GetParam().text);
  EXPECT_EQ(address.host, GetParam().host);
  EXPECT_EQ(address.instance, GetParam().instance);
  EXPECT_EQ(address.port, GetParam().port);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseDataSourceTest,
    testing::Values(DataSourceCase{"Host", "127.0.0.1", "127.0.0.1", "", std::nullopt},
                    DataSourceCase{"HostName", "acct-srv", "acct-srv", "", std::nullopt},
                    DataSourceCase{"HostComma", "10.0.0.5,14331", "10.0.0.5", "", 14331},
                    DataSourceCase{"BlanksAroundParts", " srv , 1500 ", "srv", "", 1500},
                    DataSourceCase{"Instance", "srv\\SQLEXPRESS", "srv", "SQLEXPRESS", std::nullopt},
                    DataSourceCase{"InstanceAndPort", "srv\\SQLEXPRESS,1500", "srv", "SQLEXPRESS", 1500},
                    DataSourceCase{"Local", "(local)", "127.0.0.1", "", std::nullopt},
                    DataSourceCase{"LocalUpperWithPort", "(LOCAL),1444", "127.0.0.1", "", 1444},
                    DataSourceCase{"LocalInstance", "(local)\\K3", "127.0.0.1", "K3", std::nullopt},
                    DataSourceCase{"Dot", ".", "127.0.0.1", "", std::nullopt},
                    DataSourceCase{"Empty", "", "127.0.0.1", "", std::nullopt},
                    DataSourceCase{"HighestPort", "h,65535", "h", "", 65535}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParseDataSourceTest, RejectsBadPorts) {
  for (const char* text : {"h,", "h,0", "h,65536", "h,12a", "h,-1", "h,1,2", "h,999999"}) {
    try {
      ParseDataSource(text);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const platform::RunTimeError& e) {
      EXPECT_EQ(e.number(), platform::kErrProviderGeneric) << text;
      EXPECT_NE(e.description().find(text), std::string::npos) << e.description();
    }
  }
}

OdbcLogin Login(std::string dataSource, std::string user, std::string password, std::string database) {
  return OdbcLogin{"FreeTDS", ParseDataSource(dataSource), user, password, database};
}

struct BuildCase {
  const char* name;
  OdbcLogin login;
  std::string expected;
  friend void PrintTo(const BuildCase& c, std::ostream* os) { *os << c.name; }
};

class BuildOdbcConnectStringTest : public testing::TestWithParam<BuildCase> {};

TEST_P(BuildOdbcConnectStringTest, FormsTheDriverString) {
  EXPECT_EQ(BuildOdbcConnectString(GetParam().login), GetParam().expected);
}

const std::string kDriver = "DRIVER={FreeTDS};";

INSTANTIATE_TEST_SUITE_P(
    Cases, BuildOdbcConnectStringTest,
    testing::Values(
        BuildCase{"DefaultPort", Login("127.0.0.1", "SA", "pw", "master"),
                  kDriver + "SERVER={127.0.0.1};PORT=1433;TDS_Version=7.4;UID={SA};PWD={pw};DATABASE={master};ClientCharset=UTF-8;"},
        BuildCase{"CommaPortGoesToPort", Login("10.0.0.5,14331", "SA", "pw", "master"),
                  kDriver + "SERVER={10.0.0.5};PORT=14331;TDS_Version=7.4;UID={SA};PWD={pw};DATABASE={master};ClientCharset=UTF-8;"},
        BuildCase{"InstanceIsLookedUp", Login("srv\\SQLEXPRESS", "SA", "pw", "master"),
                  kDriver + "SERVER={srv\\SQLEXPRESS};TDS_Version=7.4;UID={SA};PWD={pw};DATABASE={master};ClientCharset=UTF-8;"},
        BuildCase{"PortWinsOverInstance", Login("srv\\SQLEXPRESS,1500", "SA", "pw", "master"),
                  kDriver + "SERVER={srv};PORT=1500;TDS_Version=7.4;UID={SA};PWD={pw};DATABASE={master};ClientCharset=UTF-8;"},
        BuildCase{"EmptyCatalogLeavesDatabaseOut", Login("h", "SA", "pw", ""),
                  kDriver + "SERVER={h};PORT=1433;TDS_Version=7.4;UID={SA};PWD={pw};ClientCharset=UTF-8;"},
        BuildCase{"EmptyPassword", Login("h", "SA", "", "master"),
                  kDriver + "SERVER={h};PORT=1433;TDS_Version=7.4;UID={SA};PWD={};DATABASE={master};ClientCharset=UTF-8;"},
        BuildCase{"KeywordsInsideAValueStayInside", Login("h", "SA", "x;DATABASE=tempdb;UID=evil", "master"),
                  kDriver + "SERVER={h};PORT=1433;TDS_Version=7.4;UID={SA};PWD={x;DATABASE=tempdb;UID=evil};DATABASE={master};ClientCharset=UTF-8;"},
        BuildCase{"BracesAndQuotes", Login("h", "SA", "{a}b'c\"d}}", "master"),
                  kDriver + "SERVER={h};PORT=1433;TDS_Version=7.4;UID={SA};PWD={{a}b'c\"d}}};DATABASE={master};ClientCharset=UTF-8;"},
        BuildCase{"BlanksKept", Login("h", "SA", " lead and trail ", "master"),
                  kDriver + "SERVER={h};PORT=1433;TDS_Version=7.4;UID={SA};PWD={ lead and trail };DATABASE={master};ClientCharset=UTF-8;"},
        BuildCase{"ChineseCatalog", Login("h", "SA", "pw", "账套;2025"),
                  kDriver + "SERVER={h};PORT=1433;TDS_Version=7.4;UID={SA};PWD={pw};DATABASE={账套;2025};ClientCharset=UTF-8;"},
        BuildCase{"LongestLoginFields", Login("h", "SA", std::string(128, 'p'), "master"),
                  kDriver + "SERVER={h};PORT=1433;TDS_Version=7.4;UID={SA};PWD={" + std::string(128, 'p') +
                      "};DATABASE={master};ClientCharset=UTF-8;"}),
    [](const auto& info) { return std::string(info.param.name); });

OdbcLogin MsLogin(std::string driver, std::string dataSource, std::string user, std::string password,
                  std::string database) {
  return OdbcLogin{std::move(driver), ParseDataSource(dataSource), user, password, database};
}

const std::string kDriver18 = "ODBC Driver 18 for SQL Server";
const std::string kTail = "Encrypt=no;TrustServerCertificate=yes;";

INSTANTIATE_TEST_SUITE_P(
    Microsoft, BuildOdbcConnectStringTest,
    testing::Values(
        BuildCase{"Driver18DefaultPort", MsLogin(kDriver18, "127.0.0.1", "SA", "pw", "master"),
                  "DRIVER={ODBC Driver 18 for SQL Server};SERVER={127.0.0.1,1433};UID={SA};PWD={pw};DATABASE={master};" + kTail},
        BuildCase{"Driver17CommaPort", MsLogin("ODBC Driver 17 for SQL Server", "10.0.0.5,14331", "SA", "pw", "master"),
                  "DRIVER={ODBC Driver 17 for SQL Server};SERVER={10.0.0.5,14331};UID={SA};PWD={pw};DATABASE={master};" + kTail},
        BuildCase{"InstanceIsLookedUp", MsLogin(kDriver18, "srv\\SQLEXPRESS", "SA", "pw", "master"),
                  "DRIVER={ODBC Driver 18 for SQL Server};SERVER={srv\\SQLEXPRESS};UID={SA};PWD={pw};DATABASE={master};" + kTail},
        BuildCase{"PortWinsOverInstance", MsLogin(kDriver18, "srv\\SQLEXPRESS,1500", "SA", "pw", "master"),
                  "DRIVER={ODBC Driver 18 for SQL Server};SERVER={srv,1500};UID={SA};PWD={pw};DATABASE={master};" + kTail},
        BuildCase{"WindowsOwnDriver", MsLogin("SQL Server", "(local)", "SA", "pw", "master"),
                  "DRIVER={SQL Server};SERVER={127.0.0.1,1433};UID={SA};PWD={pw};DATABASE={master};" + kTail},
        BuildCase{"NativeClient", MsLogin("SQL Server Native Client 11.0", "h\\K3", "SA", "pw", "账套"),
                  "DRIVER={SQL Server Native Client 11.0};SERVER={h\\K3};UID={SA};PWD={pw};DATABASE={账套};" + kTail},
        BuildCase{"EmptyCatalogLeavesDatabaseOut", MsLogin(kDriver18, "h", "SA", "pw", ""),
                  "DRIVER={ODBC Driver 18 for SQL Server};SERVER={h,1433};UID={SA};PWD={pw};" + kTail},
        // "};" ends a FreeTDS value, but Microsoft's drivers take "}}" as one brace: carried whole.
        BuildCase{"BraceSemicolonIsDoubled", MsLogin(kDriver18, "h", "SA", "a};b", "m"),
                  "DRIVER={ODBC Driver 18 for SQL Server};SERVER={h,1433};UID={SA};PWD={a}};b};DATABASE={m};" + kTail},
        BuildCase{"EveryBraceDoubled", MsLogin(kDriver18, "h", "SA", "{x}}", "m}"),
                  "DRIVER={ODBC Driver 18 for SQL Server};SERVER={h,1433};UID={SA};PWD={{x}}}}};DATABASE={m}}};" + kTail},
        BuildCase{"KeywordsInsideAValueStayInside", MsLogin(kDriver18, "h", "SA", "x;Encrypt=yes;UID=evil", "m"),
                  "DRIVER={ODBC Driver 18 for SQL Server};SERVER={h,1433};UID={SA};PWD={x;Encrypt=yes;UID=evil};DATABASE={m};" +
                      kTail},
        BuildCase{"DriverNameInAnotherCase", MsLogin("odbc driver 18 for sql server", "h", "SA", "pw", "m"),
                  "DRIVER={odbc driver 18 for sql server};SERVER={h,1433};UID={SA};PWD={pw};DATABASE={m};" + kTail}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MicrosoftConnectStringTest, RefusesOnlyWhatNoDriverCanCarry) {
  struct Case {
    const char* name;
    OdbcLogin login;
    const char* field;
  } cases[] = {
      {"NulInPassword", MsLogin(kDriver18, "h", "SA", std::string("s3cr\0x", 6), "m"), "密码"},
      {"PasswordOf129", MsLogin(kDriver18, "h", "SA", "s3cr" + std::string(125, 'x'), "m"), "密码"},
      {"NulInCatalog", MsLogin(kDriver18, "h", "SA", "s3cr", std::string("a\0b", 3)), "数据库名"},
      {"NulInServer", MsLogin(kDriver18, std::string("h\0x", 3), "SA", "s3cr", "m"), "服务器名"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      BuildOdbcConnectString(c.login);
      ADD_FAILURE() << "accepted";
    } catch (const platform::RunTimeError& e) {
      EXPECT_EQ(e.number(), platform::kErrProviderArgs);
      EXPECT_NE(e.description().find(c.field), std::string::npos) << e.description();
      EXPECT_EQ(e.description().find("s3cr"), std::string::npos) << e.description();
    }
  }
  EXPECT_NO_THROW(BuildOdbcConnectString(MsLogin(kDriver18, "h", "SA", std::string(128, 'p'), "m")));
}

TEST(MicrosoftConnectStringTest, KnowsMicrosoftsDriversByName) {
  for (const char* name : {"ODBC Driver 18 for SQL Server", "ODBC Driver 17 for SQL Server", "ODBC Driver 13 for SQL Server",
                           "SQL Server", "sql server", "SQL Server Native Client 11.0", "SQL Native Client"})
    EXPECT_TRUE(IsMicrosoftDriver(name)) << name;
  for (const char* name : {"FreeTDS", "FreeTDS 1.3", "ODBC Driver for SQL Server", "ODBC Driver X for SQL Server",
                           "SQL Server (FreeTDS)", "MySQL ODBC 8.0", ""})
    EXPECT_FALSE(IsMicrosoftDriver(name)) << name;
}

struct RefusedCase {
  const char* name;
  OdbcLogin login;
  std::string field;
  friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
};

class RefusedValueTest : public testing::TestWithParam<RefusedCase> {};

// The driver would end the value early or cut it; the error names the field, never the value.
TEST_P(RefusedValueTest, IsRefusedNotAltered) {
  try {
    BuildOdbcConnectString(GetParam().login);
    ADD_FAILURE() << "accepted";
  } catch (const platform::RunTimeError& e) {
    EXPECT_EQ(e.number(), platform::kErrProviderArgs);
    EXPECT_NE(e.description().find(GetParam().field), std::string::npos) << e.description();
    EXPECT_EQ(e.description().find("s3cr"), std::string::npos) << e.description();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedValueTest,
    testing::Values(RefusedCase{"BraceSemicolonInPassword", Login("h", "SA", "s3cr};et", "m"), "密码"},
                    RefusedCase{"PasswordEndingInBraceSemicolon", Login("h", "SA", "s3cr};", "m"), "密码"},
                    RefusedCase{"NulInPassword", Login("h", "SA", std::string("s3cr\0x", 6), "m"), "密码"},
                    RefusedCase{"PasswordOf129", Login("h", "SA", "s3cr" + std::string(125, 'x'), "m"), "密码"},
                    RefusedCase{"ChinesePasswordOf129", Login("h", "SA", "s3cr" + [] {
                      std::string s;
                      for (int i = 0; i < 125; ++i) s += "账";
                      return s;
                    }(), "m"), "密码"},
                    RefusedCase{"BraceSemicolonInCatalog", Login("h", "SA", "s3cr", "a};b"), "数据库名"},
                    RefusedCase{"BraceSemicolonInUser", Login("h", "s3cr};", "pw", "m"), "登录名"},
                    RefusedCase{"BraceSemicolonInServer", Login("h};x", "SA", "pw", "m"), "服务器名"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadOleDbConnectStringTest, MapsKeywordsAndOverrides) {
  auto login = ReadOleDbConnectString(
      "provider=sqloledb.1;Persist Security Info=False;User ID=SA;Password=\"a;b\";"
      "Initial Catalog=master;Data Source=h,1500",
      "", "", "Drv");
  EXPECT_EQ(login.driver, "Drv");
  EXPECT_EQ(login.userId, "SA");
  EXPECT_EQ(login.password, "a;b");
  EXPECT_EQ(login.database, "master");
  EXPECT_EQ(login.server.host, "h");
  EXPECT_EQ(login.server.port, 1500);

  auto overridden = ReadOleDbConnectString("Provider=SQLOLEDB;User ID=x;PWD=y", "SA", "z", "Drv");
  EXPECT_EQ(overridden.userId, "SA");
  EXPECT_EQ(overridden.password, "z");
}

TEST(ReadOleDbConnectStringTest, RefusesOtherProviders) {
  for (const char* text : {"User ID=SA;PWD=x", "Provider=MSDASQL;User ID=SA", "Provider=SQLNCLI11;User ID=SA"}) {
    try {
      ReadOleDbConnectString(text, "", "", "FreeTDS");
      ADD_FAILURE() << "accepted: " << text;
    } catch (const platform::RunTimeError& e) {
      EXPECT_EQ(e.number(), kAdErrProviderNotFound) << text;
    }
  }
}

// The C run-time's environment on both systems; a null value removes the variable.
void SetVariable(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value ? value : "");  // an empty value removes it there
#else
  if (value) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
#endif
}

TEST(OdbcDriverNameTest, EnvironmentOverridesTheDefault) {
  SetVariable("ACCTCHECK_ODBC_DRIVER", nullptr);
  EXPECT_EQ(OdbcDriverName(), "FreeTDS");
  SetVariable("ACCTCHECK_ODBC_DRIVER", "FreeTDS 1.3");
  EXPECT_EQ(OdbcDriverName(), "FreeTDS 1.3");
  SetVariable("ACCTCHECK_ODBC_DRIVER", "");
  EXPECT_EQ(OdbcDriverName(), "FreeTDS");
  SetVariable("ACCTCHECK_ODBC_DRIVER", nullptr);
}

TEST(OdbcDriverNameTest, RegisteredDriversPickMicrosoftsOnlyWithoutTheDefault) {
  SetVariable("ACCTCHECK_ODBC_DRIVER", nullptr);
  struct Case {
    std::vector<std::string> registered;
    std::string chosen;
  } cases[] = {
      {{}, "FreeTDS"},
      {{"FreeTDS"}, "FreeTDS"},
      {{"ODBC Driver 18 for SQL Server", "freetds"}, "FreeTDS"},
      {{"ODBC Driver 17 for SQL Server"}, "ODBC Driver 17 for SQL Server"},
      {{"SQL Server", "ODBC Driver 17 for SQL Server", "ODBC Driver 18 for SQL Server"}, "ODBC Driver 18 for SQL Server"},
      {{"SQL Server", "SQL Server Native Client 11.0"}, "SQL Server Native Client 11.0"},
      {{"SQL Server"}, "SQL Server"},
      {{"MySQL ODBC 8.0", "PostgreSQL Unicode"}, "FreeTDS"},
  };
  for (const auto& c : cases) EXPECT_EQ(OdbcDriverName(c.registered), c.chosen) << c.registered.size();
  // The environment's choice stands, registered or not.
  SetVariable("ACCTCHECK_ODBC_DRIVER", "Mine");
  EXPECT_EQ(OdbcDriverName({"ODBC Driver 18 for SQL Server"}), "Mine");
  SetVariable("ACCTCHECK_ODBC_DRIVER", nullptr);
}

}  // namespace
}  // namespace db
