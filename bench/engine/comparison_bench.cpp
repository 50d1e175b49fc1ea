// Times the check run's comparison on two account sets of 2,000 tables x 25 columns in the
// engine, and the equivalent join on plain SQLite tables, printing medians and their ratio.

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace {

class CountingSink : public engine::BatchSink {
 public:
  void columns(const std::vector<engine::ColumnInfo>&) override {}
  void row(const engine::Row&) override { ++rows; }
  void done(const engine::Done& d) override {
    failed = failed || d.error;
    if (d.hasCount) lastCount = d.rowCount;
  }
  void message(const engine::Message& m) override {
    if (m.severity > 10) std::fprintf(stderr, "error %d: %s\n", m.number, m.text.c_str());
  }
  void databaseChanged(const std::string&, const std::string&) override {}
  uint64_t rows = 0, lastCount = 0;
  bool failed = false;
};

std::string side(const std::string& db) {
  return "(select b.name as tname,a.* from [" + db + "]..syscolumns a inner join [" + db +
         "]..sysobjects b on a.id=b.id where b.xtype=''u'')";
}

std::string comparison(const std::string& problem, const std::string& normal) {
  return "exec('insert into tempdb..temp select "
         "''与正常的账套对比，问题账套在''+a.tname+''表中字段名为："
         "''+a.name+''的字段长度为''+cast(a.length as "
         "varchar(4))+''而正常账套中此字段的长度为''+cast(b.length "
         "as varchar(4)) from " +
         side(problem) + " a left join " + side(normal) +
         " b on a.name=b.name and a.tname=b.tname where b.length is not null and "
         "a.length>b.length')";
}

double seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void sqliteExec(sqlite3* db, const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", err);
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int tables = argc > 1 ? std::atoi(argv[1]) : 2000;
  int columns = argc > 2 ? std::atoi(argv[2]) : 25;
  int runs = argc > 3 ? std::atoi(argv[3]) : 5;

  auto instance = engine::Instance::open("");
  auto session = instance->connect();
  CountingSink setup;
  session->executeBatch("create database Normal create database Problem", setup);
  for (const char* db : {"Normal", "Problem"}) {
    int length = std::string(db) == "Problem" ? 100 : 50;
    std::string batch = std::string("use ") + db + "\n";
    for (int t = 0; t < tables; ++t) {
      batch += "create table T" + std::to_string(t) + "(";
      for (int c = 0; c < columns; ++c) {
        batch += (c ? ", c" : "c") + std::to_string(c) + " varchar(" + std::to_string(length) + ")";
      }
      batch += ")\n";
    }
    session->executeBatch(batch, setup);
  }
  if (setup.failed) return 1;

  std::vector<double> engineTimes;
  uint64_t lines = 0;
  for (int r = 0; r < runs; ++r) {
    CountingSink sink;
    auto start = std::chrono::steady_clock::now();
    session->executeBatch(
        "exec('if exists (select * from tempdb..sysobjects where name=''temp'')drop table "
        "tempdb..temp')",
        sink);
    session->executeBatch("create table tempdb..temp(sm varchar (600))", sink);
    session->executeBatch(comparison("Problem", "Normal"), sink);
    session->executeBatch("select * from tempdb..temp", sink);
    engineTimes.push_back(seconds(std::chrono::steady_clock::now() - start));
    if (sink.failed) return 1;
    lines = sink.rows;
  }

  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  for (const char* p : {"n", "p"}) {
    std::string s(p);
    sqliteExec(db, "create table " + s +
                       "o(id integer primary key, name text collate nocase, xtype text);"
                       "create table " +
                       s +
                       "c(id integer, colid integer, name text collate nocase, length integer, "
                       "primary key(id, colid)) without rowid");
    int length = s == "p" ? 100 : 50;
    sqliteExec(db, "begin");
    for (int t = 0; t < tables; ++t) {
      sqliteExec(db, "insert into " + s + "o values (" + std::to_string(t + 1) + ", 'T" +
                         std::to_string(t) + "', 'U')");
      for (int c = 0; c < columns; ++c) {
        sqliteExec(db, "insert into " + s + "c values (" + std::to_string(t + 1) + ", " +
                           std::to_string(c + 1) + ", 'c" + std::to_string(c) + "', " +
                           std::to_string(length) + ")");
      }
    }
    sqliteExec(db, "commit");
  }
  auto plainSide = [](const std::string& p) {
    return "(select b.name as tname, a.* from " + p + "c a join " + p +
           "o b on a.id = b.id where b.xtype = 'U')";
  };
  std::string plain =
      "insert into temp select '与正常的账套对比，问题账套在' || a.tname || '表中字段名为：' || "
      "a.name || "
      "'的字段长度为' || cast(a.length as text) || '而正常账套中此字段的长度为' || cast(b.length "
      "as text) from " +
      plainSide("p") + " a left join " + plainSide("n") +
      " b on a.name = b.name and a.tname = b.tname where b.length is not null and a.length > "
      "b.length";
  auto timePlain = [&] {
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
      auto start = std::chrono::steady_clock::now();
      sqliteExec(db, "drop table if exists temp; create table temp(sm text)");
      sqliteExec(db, plain);
      sqlite3_stmt* stmt = nullptr;
      sqlite3_prepare_v2(db, "select * from temp", -1, &stmt, nullptr);
      while (sqlite3_step(stmt) == SQLITE_ROW) sqlite3_column_text(stmt, 0);
      sqlite3_finalize(stmt);
      times.push_back(seconds(std::chrono::steady_clock::now() - start));
    }
    return median(times);
  };
  double s = timePlain();
  // Like for like: the engine's catalog finds a column by table and name through an index;
  // the same index on the plain tables (with statistics, or SQLite does not choose it), for
  // comparison only: the ratio against the join above stays the figure.
  sqliteExec(db, "create index pc_by_name on pc(id, name); create index nc_by_name on nc(id, name); analyze");
  double indexed = timePlain();
  sqlite3_close(db);

  double e = median(engineTimes);
  std::printf("tables %d x columns %d: %llu result lines\n", tables, columns,
              static_cast<unsigned long long>(lines));
  std::printf("engine (drop, create, comparison, result query): median %.3f s of %d runs\n", e,
              runs);
  std::printf("plain SQLite, same join: median %.3f s; ratio %.2f\n", s, e / s);
  std::printf("plain SQLite with an index on columns (id, name) as the engine's catalog has: median "
              "%.3f s; ratio %.2f\n", indexed, e / indexed);
  return 0;
}
