// Times the check run's comparison on two account sets of 2,000 tables x 25 columns in the
// engine, and the equivalent join in native SQLite on the same kind of store: a file in WAL
// mode, unsynchronised as the engine's temporary store is, with the index (id, name) the engine's
// catalog has and statistics, the lines' column checked for their length as varchar(600) is.
// Each side does the same four steps (drop, create, the comparison, reading the result lines),
// the two sides in turns, for RUNS rounds after one untimed; prints "sample comparison
// ENGINE_SECONDS SQLITE_SECONDS" a round for bench/run.
//
//   engine_comparison_bench [TABLES COLUMNS RUNS]

#include <sqlite3.h>

#include <unistd.h>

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

  auto timeEngine = [&] {
    CountingSink sink;
    auto start = std::chrono::steady_clock::now();
    session->executeBatch(
        "exec('if exists (select * from tempdb..sysobjects where name=''temp'')drop table "
        "tempdb..temp')",
        sink);
    session->executeBatch("create table tempdb..temp(sm varchar (600))", sink);
    session->executeBatch(comparison("Problem", "Normal"), sink);
    session->executeBatch("select * from tempdb..temp", sink);
    double t = seconds(std::chrono::steady_clock::now() - start);
    if (sink.failed) std::exit(1);
    return std::make_pair(t, sink.rows);
  };

  char path[] = "/tmp/comparison-bench-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return 1;
  close(fd);
  sqlite3* db = nullptr;
  sqlite3_open(path, &db);
  sqliteExec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF");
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
  sqliteExec(db, "create index pc_by_name on pc(id, name); create index nc_by_name on nc(id, name); analyze");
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
  auto timeSqlite = [&] {
    auto start = std::chrono::steady_clock::now();
    sqliteExec(db, "drop table if exists temp");
    // varchar(600): the engine checks each line's length as it stores it, so the peer does too.
    sqliteExec(db, "create table temp(sm text check (length(sm) <= 600))");
    sqliteExec(db, plain);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "select * from temp", -1, &stmt, nullptr);
    uint64_t rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) rows += sqlite3_column_text(stmt, 0) != nullptr;
    sqlite3_finalize(stmt);
    return std::make_pair(seconds(std::chrono::steady_clock::now() - start), rows);
  };

  // A round of each side untimed first, so that both are timed warm: the engine builds its
  // table of code page 936 widths on first use, once a process.
  timeEngine();
  timeSqlite();
  uint64_t lines = 0, plainLines = 0;
  for (int r = 0; r < runs; ++r) {
    std::pair<double, uint64_t> e, n;
    if (r % 2) {
      n = timeSqlite();
      e = timeEngine();
    } else {
      e = timeEngine();
      n = timeSqlite();
    }
    lines = e.second;
    plainLines = n.second;
    std::printf("sample comparison %.6f %.6f\n", e.first, n.first);
    std::fflush(stdout);
  }
  sqlite3_close(db);
  for (const char* suffix : {"", "-wal", "-shm"}) std::remove((std::string(path) + suffix).c_str());
  std::printf("lines %llu %llu\n", static_cast<unsigned long long>(lines),
              static_cast<unsigned long long>(plainLines));
  return lines == plainLines ? 0 : 1;
}
