// The engine through its public interface: sessions sharing tempdb, a data file that keeps
// databases but not tempdb, many databases, result column types, the token stream, browse mode
// and the text pointers values carry.

#include "engine/engine.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "recording_sink.h"

namespace {

using enginetest::RecordingSink;
using tsql::TypeId;

RecordingSink run(engine::Session& session, const std::string& batch) {
  RecordingSink sink;
  session.executeBatch(batch, sink);
  return sink;
}

std::vector<std::string> rows(const RecordingSink& sink, size_t set = 0) {
  std::vector<std::string> out;
  if (set >= sink.results.size()) return out;
  for (const auto& r : sink.results[set].rows)
    out.push_back(enginetest::rowText(r, sink.results[set].columns));
  return out;
}

TEST(Sessions, ShareTempdbAndKeepTheirOwnDatabase) {
  auto instance = engine::Instance::open("");
  auto first = instance->connect();
  auto second = instance->connect();
  EXPECT_EQ(first->spid(), 51);
  EXPECT_EQ(second->spid(), 52);

  ASSERT_FALSE(
      run(*first,
          "create table tempdb..temp(sm varchar(600)) insert into tempdb..temp values ('shared')")
          .failed());
  EXPECT_EQ(rows(run(*second, "select * from tempdb..temp")), std::vector<std::string>{"shared"});
  EXPECT_EQ(rows(run(*second, "use tempdb select sm from temp")),
            std::vector<std::string>{"shared"});
  EXPECT_EQ(second->currentDatabase(), "tempdb");
  EXPECT_EQ(first->currentDatabase(), "master");
  EXPECT_TRUE(run(*first, "select * from temp").failed());
}

TEST(Sessions, RunConcurrentlyFromThreads) {
  auto instance = engine::Instance::open("");
  auto setup = instance->connect();
  ASSERT_FALSE(run(*setup, "create table tempdb..log(n int)").failed());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&instance, t] {
      auto session = instance->connect();
      for (int i = 0; i < 50; ++i) {
        RecordingSink sink;
        session->executeBatch("insert into tempdb..log values (" + std::to_string(t) + ")", sink);
        EXPECT_FALSE(sink.failed());
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(rows(run(*setup, "select count(*), count(distinct n) from tempdb..log")),
            std::vector<std::string>{"200 | 4"});
}

// A name for a data file not yet made, and its files removed at the end.
struct DataFilePath {
  char path[32] = "/tmp/engine_test_XXXXXX";
  DataFilePath() {
    int fd = mkstemp(path);
    if (fd >= 0) close(fd);
    std::remove(path);
  }
  ~DataFilePath() {
    for (const char* suffix : {"", "-wal", "-shm"}) std::remove((std::string(path) + suffix).c_str());
  }
};

// Runs `sql` on the data file at `path` straight through SQLite, to leave it as an older
// engine wrote it. SQLite checks the whole schema on DROP COLUMN and RENAME, so the engine's
// collations must be known; any order will do, as clearing collation_version makes the engine
// reindex on opening.
void rewriteAsOlderEngine(const char* path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path, &db), SQLITE_OK);
  auto anyOrder = [](void*, int a, const void* x, int b, const void* y) {
    int c = std::memcmp(x, y, static_cast<size_t>(std::min(a, b)));
    return c ? c : a - b;
  };
  for (const char* name : {"tsql_ci", "tsql_num", "tsql_dto"})
    sqlite3_create_collation(db, name, SQLITE_UTF8, nullptr, anyOrder);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << error;
  sqlite3_free(error);
  sqlite3_close(db);
}

// Runs `batch` on a new instance over the data file at `path`, then closes it.
void writeDataFile(const char* path, const std::string& batch) {
  auto instance = engine::Instance::open(path);
  auto s = instance->connect();
  ASSERT_FALSE(run(*s, batch).failed());
}

TEST(DataFile, KeepsDatabasesButStartsTempdbEmpty) {
  DataFilePath file;
  const char* path = file.path;
  {
    auto instance = engine::Instance::open(path);
    auto s = instance->connect();
    ASSERT_FALSE(run(*s,
                     "create database Kept create table Kept..t(v nvarchar(10)) "
                     "insert into Kept..t values (N'留下') create table tempdb..gone(x int)")
                     .failed());
  }
  {
    auto instance = engine::Instance::open(path);
    auto s = instance->connect();
    EXPECT_EQ(rows(run(*s, "select v from Kept..t")), std::vector<std::string>{"留下"});
    EXPECT_EQ(rows(run(*s, "select count(*) from tempdb..sysobjects where id > 0")),
              std::vector<std::string>{"0"});
    EXPECT_FALSE(run(*s, "create table tempdb..gone(x int)").failed());
    RecordingSink again;
    EXPECT_FALSE(run(*s, "create database Later").failed());
    EXPECT_EQ(rows(run(*s, "select dbid from sysdatabases where name = 'later'")),
              std::vector<std::string>{"6"});
  }
}

// A table is stored in SQLite on its first write. One never written is kept as such across a
// restart; a file from before that (every table stored, no mark in the catalog) reads and
// writes as it did.
TEST(DataFile, KeepsTablesWrittenOrNotAndReadsOlderFiles) {
  DataFilePath file;
  const char* path = file.path;
  writeDataFile(path, "create database Old create table Old..w(k int not null primary key, v nvarchar(10)) "
                      "insert into Old..w values (1, N'旧') create table Old..u(k int not null primary key) "
                      "exec('create procedure p_Old as select \"k\" from Old..u')");
  {
    auto instance = engine::Instance::open(path);
    auto s = instance->connect();
    EXPECT_EQ(rows(run(*s, "select count(*) from Old..u")), std::vector<std::string>{"0"});
    EXPECT_FALSE(run(*s, "insert into Old..u values (5)").failed());
    EXPECT_TRUE(run(*s, "insert into Old..u values (5)").failed());
  }
  // As an older engine left it: the catalog without the columns that mark stored tables and
  // a module's QUOTED_IDENTIFIER.
  rewriteAsOlderEngine(path, "ALTER TABLE objs DROP COLUMN stored; ALTER TABLE objs DROP COLUMN quoted_ident; "
                             "DELETE FROM collation_version");
  {
    auto instance = engine::Instance::open(path);
    auto s = instance->connect();
    EXPECT_EQ(rows(run(*s, "select k, v from Old..w")), std::vector<std::string>{"1 | 旧"});
    EXPECT_EQ(rows(run(*s, "select k from Old..u")), std::vector<std::string>{"5"});
    // Its procedure was made with QUOTED_IDENTIFIER on, as all were then.
    EXPECT_EQ(rows(run(*s, "set quoted_identifier off exec p_Old")), std::vector<std::string>{"5"});
    EXPECT_TRUE(run(*s, "insert into Old..w values (1, N'重')").failed());
    EXPECT_FALSE(run(*s, "alter table Old..w add n int null insert into Old..w values (2, N'新', 3) "
                         "drop table Old..u create table Old..u(k int) insert into Old..u values (7)")
                     .failed());
    EXPECT_EQ(rows(run(*s, "select count(*) from Old..w where n = 3")), std::vector<std::string>{"1"});
    EXPECT_EQ(rows(run(*s, "select k from Old..u")), std::vector<std::string>{"7"});
  }
}

// A datetimeoffset column from before its order by instant is plain text to SQLite, and its
// key orders the text; the same instant at another offset is still the same value.
TEST(DataFile, ComparesOlderDatetimeoffsetColumnsByTheirInstant) {
  DataFilePath file;
  const char* path = file.path;
  writeDataFile(path, "create database Old create table Old..o(id int not null, at datetimeoffset not null primary key) "
                      "insert into Old..o values (1, '2020-01-01 10:00 +02:00'), (2, '2020-01-01 07:00 -02:00'), "
                      "(3, '2020-01-01 08:30 +00:00')");
  // The table again without the collation, its key and rows as they were.
  rewriteAsOlderEngine(path,
                       "CREATE TABLE old_o AS SELECT * FROM t1000001; DROP TABLE t1000001; ALTER TABLE old_o RENAME TO t1000001; "
                       "CREATE UNIQUE INDEX k ON t1000001(c2); DELETE FROM collation_version");
  auto instance = engine::Instance::open(path);
  auto s = instance->connect();
  EXPECT_EQ(rows(run(*s, "select id from Old..o where at = '2020-01-01 08:00 +00:00'")), std::vector<std::string>{"1"});
  EXPECT_EQ(rows(run(*s, "select id from Old..o order by at")), (std::vector<std::string>{"1", "3", "2"}));
  EXPECT_EQ(rows(run(*s, "select count(*) from Old..o a join Old..o b on a.at = b.at where a.at < '2020-01-01 09:00 +00:00'")),
            std::vector<std::string>{"2"});
  EXPECT_EQ(rows(run(*s, "select count(distinct at) from (select at from Old..o union all "
                         "select cast('2020-01-01 12:00 +04:00' as datetimeoffset)) u")),
            std::vector<std::string>{"3"});
}

// Before fractional seconds, time and datetime2 kept milliseconds at any scale and a column
// declared without one recorded scale 0; such a file opens with the default 7, each column's
// figures as SQL Server shows them, and its values in their stored form, comparing as written.
TEST(DataFile, ReadsOlderTimeAndDatetime2ColumnsAtTheirDeclaredScale) {
  DataFilePath file;
  const char* path = file.path;
  writeDataFile(path, "create database Old create table Old..d(id int, d2 datetime2, d1 datetime2(1), t time, "
                      "t3 time(3)) create table Old..unwritten(d2 datetime2) "
                      "insert into Old..d values (1, '2015-03-14 15:26:53.589', '2015-03-14 15:26:53.589', "
                      "'15:26:53.589', '15:26:53.589'), (2, null, null, null, null)");
  // As the older engine kept them: milliseconds, the scale written (0 for none), one precision
  // each and scale 0.
  rewriteAsOlderEngine(
      path,
      "UPDATE t1000001 SET c2 = '2015-03-14 15:26:53.589', c3 = '2015-03-14 15:26:53.589', "
      "c4 = '1900-01-01 15:26:53.589', c5 = '1900-01-01 15:26:53.589' WHERE c1 = 1; "
      "UPDATE cols SET decscale = CASE WHEN decscale = 7 THEN 0 ELSE decscale END, length = 8, prec = 27, scale = 0, "
      "xprec = 27, xscale = 0 WHERE typeid = 24; "
      "UPDATE cols SET decscale = CASE WHEN decscale = 7 THEN 0 ELSE decscale END, length = 5, prec = 16, scale = 0, "
      "xprec = 16, xscale = 0 WHERE typeid = 23");
  for (int opening = 0; opening < 2; ++opening) {
    SCOPED_TRACE(opening);
    auto instance = engine::Instance::open(path);
    auto s = instance->connect();
    EXPECT_EQ(rows(run(*s, "select d2, d1, t, t3 from Old..d where id = 1")),
              std::vector<std::string>{"2015-03-14 15:26:53.5890000 | 2015-03-14 15:26:53.6000000 | 15:26:53.5890000 | "
                                       "15:26:53.5890000"});
    EXPECT_EQ(rows(run(*s, "select count(*) from Old..d where d2 = '2015-03-14 15:26:53.589' and d1 = '2015-03-14 15:26:53.6' "
                           "and t = '15:26:53.589' and t3 = '15:26:53.589'")),
              std::vector<std::string>{"1"});
    EXPECT_EQ(rows(run(*s, "use Old select o.name + '.' + c.name, c.length, c.prec, c.scale, c.xprec, c.xscale "
                           "from syscolumns c join sysobjects o on o.id = c.id where c.xtype in (41, 42) "
                           "order by o.name, c.colid")),
              (std::vector<std::string>{"d.d2 | 8 | 27 | 7 | 27 | 7", "d.d1 | 6 | 21 | 1 | 21 | 1",
                                        "d.t | 5 | 16 | 7 | 16 | 7", "d.t3 | 4 | 12 | 3 | 12 | 3",
                                        "unwritten.d2 | 8 | 27 | 7 | 27 | 7"}));
  }
}

TEST(Scale, ScriptCreatesAsManyDatabasesAsTheServerAllows) {
  std::string script;
  const int count = 32767;
  for (int i = 0; i < count; ++i) script += "create database db" + std::to_string(i) + "\nGO\n";
  auto instance = engine::Instance::open("");
  RecordingSink sink;
  ASSERT_TRUE(instance->runScript(script, sink));
  auto s = instance->connect();
  EXPECT_EQ(rows(run(*s, "select count(*), max(dbid) from sysdatabases")),
            std::vector<std::string>{"32771 | 32771"});
  EXPECT_EQ(rows(run(*s, "use DB32766 select db_name()")), std::vector<std::string>{"db32766"});
}

TEST(ResultColumns, CarryTheirSqlServerTypes) {
  auto instance = engine::Instance::open("");
  auto s = instance->connect();
  ASSERT_FALSE(run(*s,
                   "create table t(a varchar(7) not null, b nvarchar(9), c int, d decimal(9,3), "
                   "e money, f datetime, g bit) "
                   "insert into t values ('x', N'y', 1, 1.5, 2.25, '2024-01-02 03:04:05.500', 1)")
                   .failed());
  RecordingSink sink =
      run(*s, "select a, b, c, d, e, f, g, a + b as ab, cast(c as varchar(4)), d * 2 from t");
  ASSERT_EQ(sink.results.size(), 1u);
  const auto& cols = sink.results[0].columns;
  struct Want {
    const char* name;
    TypeId id;
    int length, precision, scale;
    bool nullable;
  };
  const Want want[] = {
      {"a", TypeId::VarChar, 7, 0, 0, false}, {"b", TypeId::NVarChar, 9, 0, 0, true},
      {"c", TypeId::Int, 0, 0, 0, true},      {"d", TypeId::Decimal, 0, 9, 3, true},
      {"e", TypeId::Money, 0, 19, 4, true},   {"f", TypeId::DateTime, 0, 0, 0, true},
      {"g", TypeId::Bit, 0, 0, 0, true},      {"ab", TypeId::NVarChar, 16, 0, 0, true},
      {"", TypeId::VarChar, 4, 0, 0, true},   {"", TypeId::Decimal, 0, 11, 3, true},
  };
  ASSERT_EQ(cols.size(), std::size(want));
  for (size_t i = 0; i < cols.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cols[i].name, want[i].name);
    EXPECT_EQ(cols[i].type.id, want[i].id);
    EXPECT_EQ(cols[i].type.length, want[i].length);
    if (want[i].precision) {
      EXPECT_EQ(cols[i].type.precision, want[i].precision);
      EXPECT_EQ(cols[i].type.scale, want[i].scale);
    }
    EXPECT_EQ(cols[i].nullable, want[i].nullable);
  }
  const engine::Row& r = sink.results[0].rows.at(0);
  EXPECT_EQ(r[3].kind, engine::Value::Kind::Decimal);
  EXPECT_TRUE(r[3].unscaled == 1500);
  EXPECT_TRUE(r[4].unscaled == 22500);
  EXPECT_EQ(r[5].kind, engine::Value::Kind::DateTime);
  EXPECT_EQ(r[5].i, 45291);
  EXPECT_EQ(r[5].ticks, (3 * 3600 + 4 * 60 + 5) * wire::kTicksPerSecond + wire::kTicksPerSecond / 2);
  EXPECT_EQ(r[6].kind, engine::Value::Kind::Integer);
}

// What COLMETADATA says of the columns of CTEs, set operators and table value constructors:
// each column as "name type null|not-null".
TEST(ResultColumns, OfCtesSetOperatorsAndTableValues) {
  auto instance = engine::Instance::open("");
  auto s = instance->connect();
  ASSERT_FALSE(run(*s, "create table t(a varchar(7) not null, b nvarchar(9) null, c int not null)").failed());
  struct Case {
    const char* query;
    std::vector<std::string> columns;
  };
  const Case cases[] = {
      {"with r(n, s) as (select 1, cast(a as varchar(20)) from t union all "
       "select n + 1, cast(s + 'x' as varchar(20)) from r where n < 3) select * from r",
       {"n int null", "s varchar(20) null"}},
      {"with c (x, y) as (select a, c from t) select * from c", {"x varchar(7) not-null", "y int not-null"}},
      {"select * from (values (1, 'ab'), (2, null)) v(x, y)", {"x int not-null", "y varchar(2) null"}},
      {"select * from (values (null), (2.50)) v(x)", {"x numeric(3,2) null"}},
      {"select a, c from t except select b, 1 from t", {"a nvarchar(9) not-null", "c int not-null"}},
      {"select b from t intersect select a from t", {"b nvarchar(9) null"}},
      {"select null as x union select a from t", {"x varchar(7) null"}},
      {"select c from t union all select 1.5", {"c numeric(11,1) not-null"}},
      {"select a from t order by a offset 1 rows fetch next 2 rows only", {"a varchar(7) not-null"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    RecordingSink sink = run(*s, c.query);
    ASSERT_FALSE(sink.failed());
    ASSERT_EQ(sink.results.size(), 1u);
    std::vector<std::string> got;
    for (const auto& column : sink.results[0].columns)
      got.push_back(column.name + " " + enginetest::typeText(column.type) + (column.nullable ? " null" : " not-null"));
    EXPECT_EQ(got, c.columns);
  }
}

// FOR BROWSE names the tables and each column's origin; a key column not asked for comes after
// the others, hidden, with its values.
TEST(ResultColumns, BrowseModeAddsTheKeyHidden) {
  auto instance = engine::Instance::open("");
  auto session = instance->connect();
  ASSERT_FALSE(run(*session, "create table b (id int primary key, name varchar(10), v int) "
                             "insert into b values (7, 'x', 1)").failed());
  RecordingSink sink = run(*session, "select name as n, v + 1, v from b for browse");
  ASSERT_FALSE(sink.failed());
  ASSERT_EQ(sink.browse.size(), 1u);
  const engine::BrowseInfo& info = sink.browse[0];
  EXPECT_EQ(info.tables, std::vector<std::string>{"b"});
  ASSERT_EQ(info.columns.size(), 4u);
  EXPECT_EQ(info.columns[0].table, 1);
  EXPECT_EQ(info.columns[0].realName, "name");
  EXPECT_TRUE(info.columns[1].expression);
  EXPECT_EQ(info.columns[1].table, 0);
  EXPECT_EQ(info.columns[2].realName, "");
  EXPECT_FALSE(info.columns[2].key);
  EXPECT_TRUE(info.columns[3].key && info.columns[3].hidden);
  EXPECT_EQ(rows(sink), std::vector<std::string>{"x | 2 | 1 | 7"});
  EXPECT_TRUE(run(*session, "select name from b").browse.empty());
}

// A text value read from a table carries the pointer TEXTPTR gives for its row; a computed one
// carries none and describes with @@TEXTSIZE's length. WRITETEXT BULK takes its data after.
TEST(ResultColumns, TextValuesCarryTheirPointers) {
  auto instance = engine::Instance::open("");
  auto session = instance->connect();
  ASSERT_FALSE(run(*session, "create table tp (i int, t text, n ntext) "
                             "insert into tp values (1, 'a', N'b') insert into tp values (2, 'c', N'd')").failed());
  RecordingSink sink = run(*session, "set textsize 4096 select t, textptr(t), convert(text, 'x'), n from tp order by i");
  ASSERT_EQ(sink.results.size(), 1u);
  const auto& rs = sink.results[0];
  EXPECT_EQ(rs.columns[0].type.length, -1);
  EXPECT_EQ(rs.columns[2].type.length, 4096);
  EXPECT_EQ(rs.columns[3].type.length, -1);
  ASSERT_EQ(rs.rows.size(), 2u);
  for (const engine::Row& r : rs.rows) {
    std::string pointer;
    for (int b = 0; b < 16; ++b) pointer += static_cast<char>(static_cast<unsigned __int128>(r[0].unscaled) >> (8 * b));
    EXPECT_EQ(pointer, r[1].s);
    EXPECT_EQ(r[2].unscaled, 0);
    EXPECT_NE(r[3].unscaled, 0);
    EXPECT_NE(r[3].unscaled, r[0].unscaled);
  }
  EXPECT_NE(rs.rows[0][0].unscaled, rs.rows[1][0].unscaled);

  EXPECT_FALSE(session->textLoadPending());
  ASSERT_FALSE(run(*session, "declare @p varbinary(16) select @p = textptr(n) from tp where i = 2 "
                             "writetext bulk tp.n @p with log").failed());
  ASSERT_TRUE(session->textLoadPending());
  RecordingSink load;
  session->textLoad(std::string("h\0i\0", 4), load);
  EXPECT_FALSE(load.failed());
  EXPECT_EQ(load.dones.size(), 1u);
  EXPECT_FALSE(session->textLoadPending());
  EXPECT_EQ(rows(run(*session, "select n from tp order by i")), (std::vector<std::string>{"b", "hi"}));
}

// The ORDER token's columns: the ORDER BY's keys that name select-list columns, by number,
// name, alias or the column as the list wrote it, each once, in the ORDER BY's order.
TEST(ResultColumns, SayWhichTheOrderByNames) {
  auto instance = engine::Instance::open("");
  auto s = instance->connect();
  ASSERT_FALSE(run(*s, "create table t(a int, b int, c int)").failed());
  struct Case {
    const char* query;
    std::vector<int> positions;  // each column's orderPosition
  };
  const Case cases[] = {
      {"select a, b, c from t order by c, a", {2, 0, 1}},
      {"select a, b as x, c from t order by 3 desc, x", {0, 2, 1}},
      {"select t.a, b from t order by t.b, a, t.a", {2, 1}},
      {"select a, b from t order by c, a + 1", {0, 0}},
      {"select a, b from t", {0, 0}},
      {"select a, b from t union all select c, a from t order by b", {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    RecordingSink sink = run(*s, c.query);
    ASSERT_EQ(sink.results.size(), 1u);
    std::vector<int> got;
    for (const auto& col : sink.results[0].columns) got.push_back(col.orderPosition);
    EXPECT_EQ(got, c.positions);
  }
}

TEST(TokenStream, DonesMessagesAndDatabaseChanges) {
  auto instance = engine::Instance::open("");
  auto s = instance->connect();
  RecordingSink sink = run(*s,
                           "create database other\nuse other\nprint 'hi'\n"
                           "exec('create table t(x int) insert into t values (1)')\n"
                           "set nocount on\ninsert into t values (2)\nselect * from t");
  ASSERT_FALSE(sink.failed());
  ASSERT_EQ(sink.changes.size(), 1u);
  EXPECT_EQ(sink.changes[0], std::make_pair(std::string("other"), std::string("master")));
  ASSERT_EQ(sink.messages.size(), 2u);
  EXPECT_EQ(sink.messages[0].number, 5701);
  EXPECT_EQ(sink.messages[1].number, 0);
  EXPECT_EQ(sink.messages[1].severity, 0);
  EXPECT_EQ(sink.messages[1].text, "hi");
  EXPECT_EQ(sink.messages[1].line, 3);
  // create, use, print, [create, insert inside exec], exec, set, insert, select
  ASSERT_EQ(sink.dones.size(), 9u);
  EXPECT_TRUE(sink.dones[3].inProc);
  EXPECT_TRUE(sink.dones[4].inProc);
  EXPECT_TRUE(sink.dones[4].hasCount);
  EXPECT_EQ(sink.dones[4].rowCount, 1u);
  EXPECT_FALSE(sink.dones[5].inProc);
  EXPECT_FALSE(sink.dones[7].hasCount);
  EXPECT_FALSE(sink.dones[8].hasCount);
  EXPECT_EQ(rows(sink), (std::vector<std::string>{"1", "2"}));
  EXPECT_GE(s->writeCount(), 4u);
}

TEST(TokenStream, AnErrorCarriesItsClassAndLineAndEndsItsStatementOrTheBatch) {
  auto instance = engine::Instance::open("");
  auto s = instance->connect();
  struct Case {
    const char* batch;
    int number, severity, line;
    bool endsBatch;  // else only its statement, and `select 2` runs
  };
  const Case cases[] = {
      {"select 1\n\ndrop table nothere\nselect 2", 3701, 11, 3, false},
      {"select 1\nselect (1\n", 102, 15, 2, true},
      {"\nexec('select 1\n select * from missing')\nselect 2", 208, 16, 2, true},
      {"select 'abc' + 1", 245, 16, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.batch);
    RecordingSink sink = run(*s, c.batch);
    ASSERT_FALSE(sink.messages.empty());
    EXPECT_EQ(sink.messages[0].number, c.number);
    EXPECT_EQ(sink.messages[0].severity, c.severity);
    EXPECT_EQ(sink.messages[0].line, c.line);
    EXPECT_TRUE(sink.failed());
    EXPECT_EQ(!sink.dones.empty() && sink.dones.back().error, c.endsBatch);
    bool sawTwo = false;
    for (const auto& rs : sink.results) {
      for (const auto& r : rs.rows) sawTwo = sawTwo || enginetest::rowText(r, rs.columns) == "2";
    }
    EXPECT_EQ(sawTwo, !c.endsBatch);
  }
  RecordingSink sink = run(*s, "select 'abc' + 1");
  EXPECT_EQ(sink.messages[0].text,
            "Conversion failed when converting the varchar value 'abc' to data type int.");
}

TEST(TokenStream, SyntaxErrorsCarryTheServersText) {
  auto instance = engine::Instance::open("");
  auto s = instance->connect();
  struct Case {
    const char* batch;
    int number, severity;
    const char* text;
  };
  const Case cases[] = {
      {"select * from", 156, 15, "Incorrect syntax near the keyword 'from'."},
      {"select 1 +", 102, 15, "Incorrect syntax near '+'."},
      {"select 'abc", 105, 15, "Unclosed quotation mark after the character string 'abc'."},
      {"create table t (a varchar(0))", 1001, 15,
       "Line 1: Length or precision specification 0 is invalid."},
      {"select cast('x' as varchar(8001))", 131, 15,
       "The size (8001) given to the type 'varchar' exceeds the maximum allowed for any data type "
       "(8000)."},
      {"create table t (c nvarchar(4001))", 131, 15,
       "The size (4001) given to the column 'c' exceeds the maximum allowed for any data type "
       "(4000)."},
      {"select convert(varchar(30), getdate(), 999)", 281, 16,
       "999 is not a valid style number when converting from datetime to a character string."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.batch);
    RecordingSink sink = run(*s, c.batch);
    ASSERT_FALSE(sink.messages.empty());
    EXPECT_EQ(sink.messages[0].number, c.number);
    EXPECT_EQ(sink.messages[0].severity, c.severity);
    EXPECT_EQ(sink.messages[0].text, c.text);
  }
}

TEST(Parameters, BindByNameWithTheirTypes) {
  auto instance = engine::Instance::open("");
  auto s = instance->connect();
  engine::Value five;
  five.kind = engine::Value::Kind::Integer;
  five.i = 5;
  engine::Value text;
  text.kind = engine::Value::Kind::Text;
  text.s = "账套";
  tsql::DataType intType;
  intType.id = TypeId::Int;
  tsql::DataType nvarcharType;
  nvarcharType.id = TypeId::NVarChar;
  nvarcharType.length = 10;
  RecordingSink sink;
  s->executeWithParameters("select @P2 + N'!', @p1 * 2",
                           {{"@P1", intType, five, ""}, {"@P2", nvarcharType, text, ""}}, sink);
  ASSERT_FALSE(sink.failed());
  EXPECT_EQ(rows(sink), std::vector<std::string>{"账套! | 10"});
  EXPECT_TRUE(sink.dones.back().inProc);
}

// sp_executesql with the same parameter twice, in any case, is refused before anything runs.
// A name past 128 characters is refused with its first 128 in the message.
TEST(TokenStream, LongNamesAre103) {
  auto instance = engine::Instance::open("");
  auto s = instance->connect();
  const std::string name(129, 'n');
  const std::string variable = "@" + std::string(128, 'v');
  const std::pair<std::string, std::string> cases[] = {
      {"create database [" + name + "]", name.substr(0, 128)},
      {"select 1 as " + name, name.substr(0, 128)},
      {"declare " + variable + " int", variable.substr(0, 128)},
  };
  for (const auto& [batch, start] : cases) {
    SCOPED_TRACE(batch);
    RecordingSink sink = run(*s, batch);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].number, 103);
    EXPECT_EQ(sink.messages[0].severity, 15);
    EXPECT_EQ(sink.messages[0].state, 4);
    EXPECT_EQ(sink.messages[0].text,
              "The identifier that starts with '" + start + "' is too long. Maximum length is 128.");
  }
}

TEST(Parameters, SuppliedTwiceIs8143) {
  auto instance = engine::Instance::open("");
  auto s = instance->connect();
  tsql::DataType intType;
  intType.id = TypeId::Int;
  engine::Value one;
  one.kind = engine::Value::Kind::Integer;
  one.i = 1;
  RecordingSink sink;
  s->executeWithParameters("select @p", {{"@p", intType, one, ""}, {"@P", intType, one, ""}}, sink);
  ASSERT_TRUE(sink.failed());
  ASSERT_EQ(sink.messages.size(), 1u);
  EXPECT_EQ(sink.messages[0].number, 8143);
  EXPECT_EQ(sink.messages[0].text, "Parameter '@P' was supplied multiple times.");
  EXPECT_TRUE(sink.results.empty());
}

TEST(Login, UseDatabaseChecksExistence) {
  auto instance = engine::Instance::open("");
  auto s = instance->connect();
  engine::Message error;
  EXPECT_TRUE(s->useDatabase("", error));
  EXPECT_EQ(s->currentDatabase(), "master");
  EXPECT_TRUE(s->useDatabase("TEMPDB", error));
  EXPECT_EQ(s->currentDatabase(), "tempdb");
  EXPECT_FALSE(s->useDatabase("nope", error));
  EXPECT_EQ(error.number, 4060);
  EXPECT_EQ(error.severity, 11);
  EXPECT_EQ(error.text, "Cannot open database \"nope\" requested by the login. The login failed.");
}

}  // namespace
