// The check run's four statements, as the tool sends them through db/ (ODBC, FreeTDS), against
// account sets loaded from scripts in the management tool's form: the demo's scripted account
// set beside the normal one, and a generated pair of 2,500 tables each.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "check/check_statements.h"
#include "db/connection.h"
#include "db/recordset.h"
#include "devserver_process.h"

namespace {

const std::string kPassword = "Scr1pted-Pa55";

std::string demo(const char* file) { return testsupport::testsSourceDir() + "/../demo/" + file; }

// Runs the check as the compare button does and returns the result lines.
std::vector<std::string> check(const testsupport::DevServerProcess& server, const std::string& problem,
                               const std::string& normal) {
  db::Connection cn;
  cn.Open("Provider=SQLOLEDB.1;Persist Security Info=False;User ID=SA;PWD=" + kPassword + ";Initial Catalog=" +
          normal + ";Data Source=" + server.dataSource());
  cn.Execute(std::string(check::kDropStatement));
  cn.Execute(std::string(check::kCreateStatement));
  cn.Execute(check::versionStatement(problem));
  cn.Execute(check::comparisonStatement(problem, normal));
  db::Recordset rs;
  rs.Open("select * from tempdb..temp", cn);
  std::vector<std::string> lines;
  for (; !rs.Eof(); rs.MoveNext()) lines.push_back(rs.Fields("sm").value_or("<NULL>"));
  return lines;
}

std::string scalar(const testsupport::DevServerProcess& server, const std::string& query) {
  db::Connection cn;
  cn.Open("Provider=SQLOLEDB.1;Persist Security Info=False;User ID=SA;PWD=" + kPassword +
          ";Initial Catalog=master;Data Source=" + server.dataSource());
  db::Recordset rs;
  rs.Open(query, cn);
  return rs.Eof() ? "<none>" : rs.Fields("v").value_or("<NULL>");
}

// The version line comes first (it is inserted first); the column lines in any order.
void expectLines(std::vector<std::string> got, const std::string& version, std::vector<std::string> columns) {
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.front(), version);
  got.erase(got.begin());
  std::sort(got.begin(), got.end());
  std::sort(columns.begin(), columns.end());
  EXPECT_EQ(got, columns);
}

std::string columnLine(const std::string& table, const std::string& column, int problem, int normal) {
  return "与正常的账套对比，问题账套在" + table + "表中字段名为：" + column + "的字段长度为" + std::to_string(problem) +
         "而正常账套中此字段的长度为" + std::to_string(normal);
}

TEST(ScriptedAccountSet, DemoChecksBesideTheNormalSet) {
  testsupport::DevServerProcess server(
      kPassword, {demo("01_kvsystem.sql"), demo("02_accounts.sql"), demo("03_scripted_account.sql")});
  expectLines(check(server, "AIS20270101", "AIS20250101"),
              "安装的版本为：P8-Vestra10.6PLUS1，而您的帐套数据库的版本为：Vestra精算版，请保证数据版本与环境版本一致。",
              {columnLine("gl_account", "fname", 100, 80), columnLine("bd_department", "fname", 160, 80),
               columnLine("gl_voucher", "fexplanation", 300, 255)});
  // The view gl_explanation has its wider ftext in syscolumns; only xtype = 'U' keeps it out.
  EXPECT_EQ(scalar(server, "select c.length as v from AIS20270101..syscolumns c join AIS20270101..sysobjects o "
                           "on o.id = c.id where o.name = 'gl_explanation' and o.xtype = 'V' and c.name = 'ftext'"),
            "1000");
  // sysobjects lists the system views too, as SQL Server does; the check reads xtype = 'U' and
  // gives the lines above all the same.
  EXPECT_EQ(scalar(server, "select count(*) as v from AIS20270101..sysobjects where xtype = 'V' and id < 0"), "5");
  // Two views, two procedures, five defaults, a foreign key and a check, as the script has them.
  EXPECT_EQ(scalar(server, "select count(*) as v from AIS20270101..sysobjects where xtype in ('V', 'P', 'D', 'F', 'C') and id > 0"),
            "11");
}

TEST(ScriptedAccountSet, GeneratedPairOf2500TablesLoadsAndChecks) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("acctcheck_gen_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string script = (dir / "gen2500.sql").string();
  std::string command = "/usr/bin/python3 '" + demo("generate_scripted.py") + "' --tables 2500 --out '" + script + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  {
    testsupport::DevServerProcess server(kPassword, {demo("01_kvsystem.sql"), script});
    EXPECT_EQ(scalar(server, "select count(*) as v from AISGEN_SCRIPTED..sysobjects where xtype = 'U'"), "2501");
    EXPECT_EQ(scalar(server, "select count(*) as v from AISGEN_SCRIPTED..sysobjects where xtype = 'V' and id > 0"), "50");
    std::vector<std::string> columns;
    for (int i = 100; i <= 2500; i += 100) {
      char name[16];
      std::snprintf(name, sizeof name, "t_gen_%05d", i);
      columns.push_back(columnLine(name, "fname", 240, 160));
    }
    expectLines(check(server, "AISGEN_SCRIPTED", "AISGEN_NORMAL"),
                "安装的版本为：P8-Vestra10.6PLUS1，而您的帐套数据库的版本为：P8-Vestra10.6PLUS1，请保证数据版本与环境版本一致。",
                columns);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
