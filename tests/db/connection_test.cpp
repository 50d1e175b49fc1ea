// Connection over the real ODBC/FreeTDS stack against the stand-in server: logging in, the
// listing the login window reads, errors of the login and of batches, opening and closing again.
#include "db/connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "db/ado_errors.h"
#include "db/recordset.h"
#include "platform/run_time_error.h"
#include "server_fixture.h"

namespace db {
namespace {

// A loopback port that nothing listens on: bound once to learn a free one, then released.
int UnusedPort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  close(s);
  return ntohs(address.sin_port);
}

// A loopback listener that never accepts: the kernel completes the TCP handshake, and the
// client's pre-login packet is never answered. Closed with the test.
class SilentServer {
 public:
  SilentServer() {
    socket_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(socket_, 4);
    socklen_t length = sizeof address;
    getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~SilentServer() { close(socket_); }
  int port() const { return port_; }

 private:
  int socket_ = -1;
  int port_ = 0;
};

platform::RunTimeError OpenFailure(const std::string& connectString, long timeout = 15) {
  Connection connection;
  connection.setConnectionTimeout(timeout);
  connection.setConnectionString(connectString);
  try {
    connection.Open();
  } catch (const platform::RunTimeError& e) {
    EXPECT_EQ(connection.State(), adStateClosed);
    return e;
  }
  ADD_FAILURE() << "connected";
  return platform::RunTimeError(0, "");
}

std::vector<std::string> ReadNames(Recordset& rs) {
  std::vector<std::string> names;
  while (!rs.Eof()) {
    names.push_back(rs.Fields("name").value_or("<NULL>"));
    rs.MoveNext();
  }
  return names;
}

using ConnectionTest = ServerTest;

TEST_F(ConnectionTest, ListsDatabasesAsTheLoginReadsThem) {
  auto cn = Open("master");
  EXPECT_EQ(cn->State(), adStateOpen);
  auto rs = cn->Execute("select name from sysdatabases order by name");
  ASSERT_EQ(rs->State(), adStateOpen);
  auto names = ReadNames(*rs);
  EXPECT_NE(std::find(names.begin(), names.end(), "master"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "tempdb"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "acctcheck_db_test"), names.end());
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  }));
  try {
    rs->MoveNext();
    ADD_FAILURE() << "moved past the end";
  } catch (const platform::RunTimeError& e) {
    EXPECT_EQ(e.number(), kAdErrNoCurrentRecord);
  }
  rs->Close();
  cn->Close();
  EXPECT_EQ(cn->State(), adStateClosed);
}

TEST_F(ConnectionTest, FieldNamesIgnoreCaseAndUnknownNamesFail) {
  auto cn = Open();
  auto rs = cn->Execute("select id, note from items order by id");
  EXPECT_EQ(rs->Fields("NOTE"), "chinese");
  try {
    rs->Fields("nosuchcolumn");
    ADD_FAILURE() << "found a missing field";
  } catch (const platform::RunTimeError& e) {
    EXPECT_EQ(e.number(), kAdErrItemNotFound);
  }
}

TEST_F(ConnectionTest, EmptyResultIsAtEofAtOnce) {
  auto cn = Open("master");
  auto rs = cn->Execute("select name from sysdatabases where name = 'no such database'");
  EXPECT_EQ(rs->State(), adStateOpen);
  EXPECT_TRUE(rs->Eof());
}

TEST_F(ConnectionTest, StatementsWithoutRowsGiveAClosedRecordset) {
  auto cn = Open();
  auto rs = cn->Execute("create table scratch_norows (sm varchar(600))");
  EXPECT_EQ(rs->State(), adStateClosed);
  rs = cn->Execute("insert into scratch_norows (sm) values ('a') insert into scratch_norows (sm) values ('b')");
  EXPECT_EQ(rs->State(), adStateClosed);
  rs = cn->Execute("select count(*) as n from scratch_norows");
  EXPECT_EQ(rs->Fields("n"), "2");
}

// The check run's statements are single batches; a failure after the first statement must
// still stop the program.
TEST_F(ConnectionTest, ErrorInALaterStatementOfABatchIsRaised) {
  auto cn = Open();
  cn->Execute("create table scratch_batch (sm varchar(10))");
  struct Case {
    const char* batch;
    const char* text;
  } cases[] = {
      {"insert into scratch_batch (sm) values ('ok') insert into no_such_table (sm) values ('x')",
       "Invalid object name 'no_such_table'."},
      {"insert into scratch_batch (sm) values ('ok')\ninsert into scratch_batch (sm) values ('much too long for ten')",
       "String or binary data would be truncated."},
      {"select 1 as a select * from no_such_table", "Invalid object name 'no_such_table'."},
  };
  for (const auto& c : cases) {
    try {
      auto rs = cn->Execute(c.batch);
      while (rs->State() == adStateOpen && !rs->Eof()) rs->MoveNext();
      ADD_FAILURE() << "no error from: " << c.batch;
    } catch (const platform::RunTimeError& e) {
      EXPECT_EQ(e.number(), platform::kErrProviderCommand) << c.batch;
      EXPECT_NE(e.description().find(c.text), std::string::npos) << e.description();
    }
  }
}

TEST_F(ConnectionTest, ErrorInTheFirstStatementIsRaisedWithTheServersText) {
  auto cn = Open();
  try {
    cn->Execute("select * from KVSystem..KA_VersionUpdate_missing");
    ADD_FAILURE() << "no error";
  } catch (const platform::RunTimeError& e) {
    EXPECT_EQ(e.number(), platform::kErrProviderCommand);
    EXPECT_EQ(e.description().find("[FreeTDS]"), std::string::npos) << e.description();
    EXPECT_NE(e.description().find("KA_VersionUpdate_missing"), std::string::npos) << e.description();
  }
  // The connection stays usable after a statement error.
  EXPECT_EQ(cn->Execute("select 1 as one")->Fields("one"), "1");
}

TEST_F(ConnectionTest, WrongPasswordIsRefusedWithTheServersText) {
  auto e = OpenFailure(ConnectString("master", "wrong"));
  EXPECT_EQ(e.number(), platform::kErrProviderLogin);
  EXPECT_EQ(e.description(), "Login failed for user 'SA'.");
}

TEST_F(ConnectionTest, MissingCatalogIsReported) {
  auto e = OpenFailure(ConnectString("no_such_db"));
  EXPECT_NE(e.description().find("no_such_db"), std::string::npos) << e.description();
}

TEST_F(ConnectionTest, UnreachablePortFailsWithTheDriversText) {
  auto e = OpenFailure("Provider=SQLOLEDB.1;User ID=SA;PWD=x;Initial Catalog=master;Data Source=127.0.0.1," +
                           std::to_string(UnusedPort()),
                       5);
  EXPECT_EQ(e.number(), platform::kErrProviderGeneric);
  EXPECT_NE(e.description().find("Unable to connect"), std::string::npos) << e.description();
}

// The connect time-out must cover a server that takes the connection and then says nothing.
TEST_F(ConnectionTest, SilentServerEndsInTheConnectTimeout) {
  SilentServer silent;
  auto e = OpenFailure("Provider=SQLOLEDB.1;User ID=SA;PWD=x;Initial Catalog=master;Data Source=127.0.0.1," +
                           std::to_string(silent.port()),
                       1);
  EXPECT_EQ(e.number(), platform::kErrProviderGeneric);
  EXPECT_NE(e.description().find("Timeout expired"), std::string::npos) << e.description();
}

TEST_F(ConnectionTest, EmptyCatalogOpensTheLoginsDefaultDatabase) {
  auto cn = Open("");
  EXPECT_EQ(cn->Execute("select count(*) as n from master..sysdatabases where name = 'master'")->Fields("n"), "1");
}

// The program keeps one connection object for the whole run and opens it once per action.
TEST_F(ConnectionTest, OpensAgainAfterClose) {
  Connection cn;
  cn.setConnectionString(ConnectString("master"));
  for (int round = 0; round < 3; ++round) {
    cn.Open("", "", "", -1);
    EXPECT_EQ(cn.Execute("select 1 as one")->Fields("one"), "1");
    cn.Close();
  }
  cn.setConnectionString(ConnectString("acctcheck_db_test"));
  cn.Open();
  EXPECT_EQ(cn.Execute("select count(*) as n from items")->Fields("n"), "4");
  cn.Close();
}

TEST_F(ConnectionTest, MisuseGivesAdosErrors) {
  Connection cn;
  expectError(kAdErrObjectClosed, [&] { cn.Execute("select 1"); });
  expectError(kAdErrObjectClosed, [&] { cn.Close(); });
  cn.setConnectionString(ConnectString());
  cn.Open();
  expectError(kAdErrObjectOpen, [&] { cn.Open(); });
  expectError(kAdErrObjectOpen, [&] { cn.setConnectionString(""); });
  cn.Close();
  expectError(kAdErrProviderNotFound, [&] { cn.Open("Provider=MSDASQL;Data Source=x"); });
  expectError(platform::kErrProviderArgs, [&] { cn.Open("Provider=SQLOLEDB.1;PWD=\"x};y\""); });
  expectError(kErrBadInitString, [&] { cn.Open("Provider=SQLOLEDB.1;PWD=\"unterminated"); });
  EXPECT_EQ(cn.State(), adStateClosed);
}

TEST_F(ConnectionTest, ClosingTheConnectionEndsAForwardOnlyRead) {
  auto cn = Open();
  auto rs = cn->Execute("select id from items order by id");
  EXPECT_EQ(rs->Fields("id"), "1");
  cn->Close();
  EXPECT_EQ(rs->State(), adStateClosed);
  try {
    rs->MoveNext();
    ADD_FAILURE() << "read from a closed connection";
  } catch (const platform::RunTimeError& e) {
    EXPECT_EQ(e.number(), kAdErrObjectClosed);
  }
}

TEST_F(ConnectionTest, ChineseStatementTextReachesTheServer) {
  auto cn = Open();
  cn->Execute("create table scratch_text (v varchar(50), n nvarchar(50))");
  cn->Execute("insert into scratch_text (v, n) values ('版本标志', N'版本标志😀')");
  auto rs = cn->Execute("select v, n from scratch_text where v = '版本标志'");
  ASSERT_FALSE(rs->Eof());
  EXPECT_EQ(rs->Fields("v"), "版本标志");
  EXPECT_EQ(rs->Fields("n"), "版本标志😀");
}

}  // namespace
}  // namespace db
