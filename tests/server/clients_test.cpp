// The stand-in server over TCP with clients nobody here wrote: FreeTDS tsql and pytds.
#include <gtest/gtest.h>

#include "devserver_process.h"
#include "run_process.h"

namespace {

using servertest::runProcess;

const std::string kPassword = "Dev$erver-Pa55";

class Clients : public testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new testsupport::DevServerProcess(kPassword); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  // tsql reads batches from standard input, each ended by a line "go".
  static servertest::ProcessResult tsql(const std::string& script, const std::string& password = kPassword,
                                        const std::string& database = "") {
    std::vector<std::string> args = {"tsql", "-H", "127.0.0.1", "-p", std::to_string(server_->port()), "-U", "SA",
                                     "-P", password};
    if (!database.empty()) {
      args.push_back("-D");
      args.push_back(database);
    }
    // tsql prints text in the locale's character set: UTF-8, whatever locale the run has.
    return runProcess(args, script, {{"LC_ALL", "C.UTF-8"}});
  }

  static testsupport::DevServerProcess* server_;
};

testsupport::DevServerProcess* Clients::server_ = nullptr;

TEST_F(Clients, Pytds) {
  auto r = runProcess({"/usr/bin/python3", testsupport::testsSourceDir() + "/server/pytds_client.py"}, "",
                      {{"DEVSERVER_PORT", std::to_string(server_->port())}, {"MSSQL_SA_PASSWORD", kPassword}});
  EXPECT_EQ(r.exitCode, 0) << r.output;
}

TEST_F(Clients, TsqlListsDatabases) {
  auto r = tsql("select name from master..sysdatabases order by dbid\ngo\n");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  for (const char* db : {"master", "tempdb", "model", "msdb"}) EXPECT_NE(r.output.find(db), std::string::npos) << db << r.output;
}

TEST_F(Clients, TsqlChineseTextInVarcharAndNvarchar) {
  auto r = tsql(
      "create table tempdb..tsql_cn (id int, v varchar(20), n nvarchar(20))\n"
      "insert into tempdb..tsql_cn values (1, '中文账套', N'汉字'), (2, NULL, N'')\n"
      "go\n"
      "select id, v, n from tempdb..tsql_cn order by id\n"
      "go\n"
      "drop table tempdb..tsql_cn\n"
      "go\n");
  EXPECT_NE(r.output.find("1\t中文账套\t汉字"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("2\tNULL\t"), std::string::npos) << r.output;
}

TEST_F(Clients, TsqlWrongPasswordAndMissingDatabase) {
  auto wrong = tsql("select 1\ngo\n", kPassword + "x");
  EXPECT_NE(wrong.output.find("Login failed for user 'SA'."), std::string::npos) << wrong.output;
  auto missing = tsql("select 1\ngo\n", kPassword, "no_such_db");
  EXPECT_NE(missing.output.find("Cannot open database \"no_such_db\" requested by the login."), std::string::npos)
      << missing.output;
}

TEST_F(Clients, TsqlSeesAnotherConnectionsTempdbTable) {
  tsql("create table tempdb..tsql_shared (s varchar(10))\ninsert into tempdb..tsql_shared values ('共享')\ngo\n");
  auto r = tsql("select s from tempdb..tsql_shared\ngo\ndrop table tempdb..tsql_shared\ngo\n");
  EXPECT_NE(r.output.find("共享"), std::string::npos) << r.output;
}

TEST_F(Clients, TsqlMultiPacketBatchAndReply) {
  std::string literal(6000, 'q');
  auto big = tsql("select '" + literal + "' as s\ngo\n");
  EXPECT_NE(big.output.find(literal), std::string::npos) << big.output.substr(0, 500);

  std::string script =
      "create table tempdb..tsql_many (n int, s nvarchar(30))\n"
      "insert into tempdb..tsql_many values (1, N'一'), (2, N'二')\n"
      "go\n";
  for (int i = 0; i < 11; ++i) script += "insert into tempdb..tsql_many select n, s from tempdb..tsql_many\ngo\n";
  script += "select n, s from tempdb..tsql_many\ngo\ndrop table tempdb..tsql_many\ngo\n";
  auto many = tsql(script);
  EXPECT_NE(many.output.find("(4096 rows affected)"), std::string::npos) << many.output.substr(0, 2000);
}

}  // namespace
