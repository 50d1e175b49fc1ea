// --server-version: what each SQL Server from 2000 to 2022 shows a client. The LOGINACK's TDS
// version and program version, PRELOGIN's VERSION, @@VERSION through tsql, and the (max) types
// that only 2005 and later know.
#include <gtest/gtest.h>

#include "devserver_process.h"
#include "raw_client.h"
#include "run_process.h"

namespace {

using namespace servertest;

const std::string kPassword = "Versions-Pa55";

struct Version {
  const char* year;
  uint32_t tds;          // LOGINACK, high byte first on the wire
  Bytes program;         // major, minor, build (BE)
  const char* versionText;
  friend void PrintTo(const Version& v, std::ostream* os) { *os << v.year; }
};

class ServerVersions : public testing::TestWithParam<Version> {};

// The LOGINACK token of a login reply: TDS version and program version.
std::pair<uint32_t, Bytes> loginAck(const Bytes& reply) {
  for (std::size_t i = 0; i + 3 < reply.size(); ++i) {
    if (reply[i] != 0xAD) continue;
    std::size_t length = reply[i + 1] | (reply[i + 2] << 8);
    if (i + 3 + length > reply.size()) continue;
    const uint8_t* t = reply.data() + i + 3;
    uint32_t tds = (uint32_t{t[1]} << 24) | (uint32_t{t[2]} << 16) | (uint32_t{t[3]} << 8) | t[4];
    return {tds, Bytes(t + length - 4, t + length)};
  }
  return {0, {}};
}

TEST_P(ServerVersions, ShowTheirVersionAtLoginAndInAtAtVersion) {
  const Version& v = GetParam();
  testsupport::DevServerProcess server(kPassword, {}, {"--server-version", v.year});

  RawClient raw(server.port());
  Bytes preLogin = raw.preLogin();
  ASSERT_GE(preLogin.size(), 32u);
  std::size_t at = (preLogin[1] << 8) | preLogin[2];  // VERSION is the first option
  EXPECT_EQ(Bytes(preLogin.begin() + static_cast<std::ptrdiff_t>(at), preLogin.begin() + static_cast<std::ptrdiff_t>(at) + 4),
            v.program);
  tdstest::LoginFields f;
  f.password = kPassword;
  raw.sendMessage(0x10, tdstest::buildLogin(f));
  auto [tds, program] = loginAck(raw.readMessage());
  EXPECT_EQ(tds, v.tds);
  EXPECT_EQ(program, v.program);

  auto r = runProcess({"tsql", "-H", "127.0.0.1", "-p", std::to_string(server.port()), "-U", "SA", "-P", kPassword},
                      "select @@version\ngo\n"
                      "declare @v varchar(max)\nset @v = 'max_types'\nselect @v + '_known'\ngo\n");
  EXPECT_NE(r.output.find(std::string(v.versionText) + " \n\tacctcheck-devserver"), std::string::npos) << r.output;
  bool maxTypes = std::string(v.year) != "2000";
  EXPECT_EQ(r.output.find("max_types_known") != std::string::npos, maxTypes) << r.output;
  EXPECT_EQ(r.output.find("Incorrect syntax near 'max'.") != std::string::npos, !maxTypes) << r.output;
}

INSTANTIATE_TEST_SUITE_P(
    Years, ServerVersions,
    testing::Values(
        Version{"2000", 0x71000001, {8, 0, 0x07, 0xF7}, "Microsoft SQL Server  2000 - 8.00.2039 (Intel X86)"},
        Version{"2005", 0x72090002, {9, 0, 0x13, 0x88}, "Microsoft SQL Server 2005 - 9.00.5000.00 (Intel X86)"},
        Version{"2008", 0x730A0003, {10, 0, 0x17, 0x70}, "Microsoft SQL Server 2008 (SP4) - 10.0.6000.29 (X64)"},
        Version{"2012", 0x74000004, {11, 0, 0x1B, 0x59}, "Microsoft SQL Server 2012 (SP4) - 11.0.7001.0 (X64)"},
        Version{"2014", 0x74000004, {12, 0, 0x17, 0x88}, "Microsoft SQL Server 2014 (SP3) - 12.0.6024.0 (X64)"},
        Version{"2016", 0x74000004, {13, 0, 0x13, 0xA2}, "Microsoft SQL Server 2016 (SP2) - 13.0.5026.0 (X64)"},
        Version{"2017", 0x74000004, {14, 0, 0x03, 0xE8}, "Microsoft SQL Server 2017 (RTM) - 14.0.1000.169 (X64)"},
        Version{"2019", 0x74000004, {15, 0, 0x07, 0xD0}, "Microsoft SQL Server 2019 (RTM) - 15.0.2000.5 (X64)"},
        Version{"2022", 0x74000004, {16, 0, 0x03, 0xE8}, "Microsoft SQL Server 2022 (RTM) - 16.0.1000.6 (X64)"}),
    [](const testing::TestParamInfo<Version>& info) { return std::string("sql_server_") + info.param.year; });

// A client that asks for TDS 7.1 reads SQL Server 2000's replies: 2-byte line numbers in INFO
// and ERROR, 4-byte row counts in DONE. (pytds asking for 7.4 cannot: it reads the tokens before
// LOGINACK in the version it asked for, as it would from a real SQL Server 2000.)
TEST(ServerVersionOption, PytdsAtTds71ReadsSqlServer2000) {
  testsupport::DevServerProcess server(kPassword, {}, {"--server-version", "2000"});
  const std::string script =
      "import pytds\n"
      "from pytds import tds_base\n"
      "c = pytds.connect('127.0.0.1', port=" + std::to_string(server.port()) + ", user='sa', password='" + kPassword +
      "', autocommit=True, tds_version=tds_base.TDS71, login_timeout=5)\n"
      "cur = c.cursor()\n"
      "cur.execute('create table t71 (i int)')\n"
      "cur.execute('insert into t71 values (1), (2), (3)')\n"
      "print('inserted', cur.rowcount)\n"
      "try:\n"
      "    cur.execute('select 1/0')\n"
      "    cur.fetchall()\n"
      "except pytds.OperationalError as e:\n"
      "    print('error', e.msg_no)\n"
      "cur.execute('select count(*), max(i) from t71')\n"
      "print('rows', cur.fetchall())\n";
  auto r = runProcess({"/usr/bin/python3", "-c", script}, "");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("inserted 3"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("error 8134"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("rows [(3, 3)]"), std::string::npos) << r.output;
}

TEST(ServerVersionOption, UnknownYearsAreRefusedAtStart) {
  for (const char* year : {"2010", "19", "", "2019x"})
    EXPECT_THROW(testsupport::DevServerProcess(kPassword, {}, {"--server-version", year}), std::runtime_error) << year;
}

TEST(ServerVersionOption, DefaultIs2019) {
  testsupport::DevServerProcess server(kPassword);
  auto r = runProcess({"tsql", "-H", "127.0.0.1", "-p", std::to_string(server.port()), "-U", "SA", "-P", kPassword},
                      "select @@version\ngo\n");
  EXPECT_NE(r.output.find("Microsoft SQL Server 2019 (RTM) - 15.0.2000.5 (X64)"), std::string::npos) << r.output;
}

}  // namespace
