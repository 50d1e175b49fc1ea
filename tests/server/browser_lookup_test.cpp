// Clients that know only 127.0.0.1\INSTANCE: FreeTDS tsql and pytds find the port through the
// stand-in's Browser on UDP 1434, with encryption offered and forced. Every test here holds
// the port 1434 lock (see CMakeLists.txt), and the machine's lock for other test runs.
#include <gtest/gtest.h>

#include "devserver_process.h"
#include "machine_lock.h"
#include "run_process.h"

namespace {

using servertest::runProcess;

const std::string kPassword = "Lookup-Pa55";
const std::string kQuery = "select 'found_through_the_browser'";

struct Case {
  const char* name;
  std::vector<std::string> serverArgs;
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class BrowserLookup : public testing::TestWithParam<Case> {};

TEST_P(BrowserLookup, TsqlAndPytdsFindTheInstance) {
  testsupport::MachineLock port1434("udp-1434");
  std::vector<std::string> args = {"--instance", "ACCTSET"};
  args.insert(args.end(), GetParam().serverArgs.begin(), GetParam().serverArgs.end());
  testsupport::DevServerProcess server(kPassword, {}, args);

  auto tsql = runProcess({"tsql", "-S", "127.0.0.1\\acctset", "-U", "SA", "-P", kPassword}, kQuery + "\ngo\n");
  EXPECT_NE(tsql.output.find("found_through_the_browser"), std::string::npos) << tsql.output;

  std::string script =
      "import os, pytds\n"
      "with pytds.connect(r'127.0.0.1\\ACCTSET', user='sa', password=os.environ['MSSQL_SA_PASSWORD'],"
      " login_timeout=10) as c:\n"
      "    cur = c.cursor(); cur.execute(\"" + kQuery + "\"); print(cur.fetchone()[0])\n";
  // pytds cannot encrypt without a CA file: against a forcing server it must be refused.
  bool forced = std::find(args.begin(), args.end(), "--force-encryption") != args.end();
  auto py = runProcess({"/usr/bin/python3", "-c", script}, "", {{"MSSQL_SA_PASSWORD", kPassword}});
  if (forced)
    EXPECT_NE(py.output.find("required by server"), std::string::npos) << py.output;
  else
    EXPECT_NE(py.output.find("found_through_the_browser"), std::string::npos) << py.output;
}

INSTANTIATE_TEST_SUITE_P(Encryption, BrowserLookup,
                         testing::Values(Case{"offered", {}}, Case{"forced", {"--force-encryption"}},
                                         Case{"none", {"--no-encryption"}}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
