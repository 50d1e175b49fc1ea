// The look at the longer columns' data, run as the window runs it (its own thread and
// connection, ODBC and FreeTDS) against the stand-in loaded with the demo pair whose longer
// columns hold too-long values, only short ones, Chinese text, decimals, integers, a table
// without a key and names that need quoting. A column slowed down by WAITFOR is cancelled and
// runs out of its time-out. Every run leaves the account sets, and tempdb, as they were.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "check/data_look.h"
#include "core/data_look_run.h"
#include "core/data_look_session.h"
#include "database_snapshot.h"
#include "db/connection.h"
#include "db/recordset.h"
#include "devserver_process.h"

namespace {

const std::string kPassword = "L00k-At-Data";
const std::string kProblem = "AIS20240102";
const std::string kNormal = "AIS20240101";

std::string demo(const char* file) { return testsupport::testsSourceDir() + "/../demo/" + file; }

std::string connectionString(const testsupport::DevServerProcess& server, const std::string& catalog) {
  return "Provider=SQLOLEDB.1;Persist Security Info=False;User ID=SA;PWD=" + kPassword +
         ";Initial Catalog=" + catalog + ";Data Source=" + server.dataSource();
}

// What the reports said, collected from the run's thread.
struct Collected {
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t total = 0;
  std::vector<std::string> progress;
  std::vector<check::ColumnResult> results;
  std::optional<core::DataLookRun::End> end;
  std::string error;

  core::DataLookRun::Reports reports() {
    core::DataLookRun::Reports r;
    r.listed = [this](std::size_t n) { std::lock_guard l(mutex); total = n; };
    r.progress = [this](std::size_t, std::size_t, const std::string& text) {
      std::lock_guard l(mutex);
      progress.push_back(text);
      changed.notify_all();
    };
    r.columnDone = [this](const check::ColumnResult& result) { std::lock_guard l(mutex); results.push_back(result); };
    r.ended = [this](core::DataLookRun::End e, const std::string& text) {
      std::lock_guard l(mutex);
      end = e;
      error = text;
      changed.notify_all();
    };
    return r;
  }
  // "table.column" -> the grid's cells from 超长行数 on.
  std::map<std::string, std::vector<std::string>> byColumn() {
    std::map<std::string, std::vector<std::string>> rows;
    for (const auto& result : results) {
      auto cells = check::resultCells(result);
      rows[cells[0] + "." + cells[1]] = {cells[2], cells[3], cells[4], cells[5], cells[6]};
    }
    return rows;
  }
};

core::DataLookRun::Settings settings(const testsupport::DevServerProcess& server, long timeout = 60) {
  core::DataLookRun::Settings s;
  s.connectionString = connectionString(server, kProblem);
  s.problemDb = kProblem;
  s.normalDb = kNormal;
  s.timeoutSeconds = timeout;
  return s;
}

// t_note's count waits 30 s on the server first.
check::ColumnPlan slowNote(const std::string& problemDb, const check::LongerColumn& column) {
  check::ColumnPlan plan = check::planColumn(problemDb, column);
  if (column.table == "t_note") plan.countStatement = "waitfor delay '00:00:30' " + plan.countStatement;
  return plan;
}

std::string tempdbObjects(const testsupport::DevServerProcess& server) {
  db::Connection cn;
  cn.Open(connectionString(server, "master"));
  db::Recordset rs;
  rs.Open("select count(*) as v from tempdb..sysobjects", cn);
  return rs.Fields("v").value_or("<NULL>");
}

class DataLook : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new testsupport::DevServerProcess(kPassword, {demo("01_kvsystem.sql"), demo("04_long_values.sql")});
    before_ = testsupport::databaseSnapshot(server_->dataSource(), kPassword);
    tempdbBefore_ = tempdbObjects(*server_);
  }
  static void TearDownTestSuite() {
    EXPECT_EQ(testsupport::databaseSnapshot(server_->dataSource(), kPassword), before_);
    EXPECT_EQ(tempdbObjects(*server_), tempdbBefore_);
    delete server_;
  }
  static testsupport::DevServerProcess* server_;
  static std::vector<std::string> before_;
  static std::string tempdbBefore_;
};
testsupport::DevServerProcess* DataLook::server_ = nullptr;
std::vector<std::string> DataLook::before_;
std::string DataLook::tempdbBefore_;

TEST_F(DataLook, EveryLongerColumnSaysWhatDoesNotFit) {
  Collected got;
  {
    core::DataLookRun run(settings(*server_), got.reports());
    run.start();
    run.wait();
  }
  ASSERT_EQ(got.end, core::DataLookRun::End::Finished) << got.error;
  EXPECT_EQ(got.total, 8u);
  // 问题账套长度, 正常账套长度, 超长行数, 最长数据长度, 示例; longest first, key before the value.
  const std::map<std::string, std::vector<std::string>> expected = {
      {"t_voucher.fexplanation",
       {"300", "255", "2", "280", "fid=3：摘摘摘摘摘摘摘摘摘摘摘摘摘摘摘摘摘摘摘摘；fid=2：aaaaaaaaaaaaaaaaaaaa"}},
      {"t_account.fname", {"100", "80", "0", "", ""}},
      {"t_customer.fname", {"200", "80", "1", "82", "fcode=C001：北北北北北北北北北北北北北北北北北北北北"}},
      {"t_balance.famount", {"decimal(22,4)", "decimal(18,2)", "2", "17", "fid=1：12345678901234567.0000；fid=2：12.3450"}},
      {"t_note.fnote", {"50", "20", "1", "30", "nnnnnnnnnnnnnnnnnnnn"}},
      {"t_stock.fqty", {"bigint", "int", "1", "10", "fid=1：3000000000"}},
      {"t_stock.fdate", {"datetime", "smalldatetime", "无法判断", "", ""}},
      {"t]o'p; 表 x.c]'; 列 y", {"40", "10", "1", "16", "k]ey=7：超过十个字节的值"}},
  };
  EXPECT_EQ(got.byColumn(), expected);
  ASSERT_EQ(got.progress.size(), 8u);
  EXPECT_EQ(got.progress.back().rfind("正在检查 8/8：", 0), 0u) << got.progress.back();
}

TEST_F(DataLook, CancelStopsTheSlowColumnAtOnce) {
  Collected got;
  auto s = settings(*server_);
  s.plan = slowNote;
  core::DataLookRun run(s, got.reports());
  const auto started = std::chrono::steady_clock::now();
  run.start();
  {
    std::unique_lock l(got.mutex);
    ASSERT_TRUE(got.changed.wait_for(l, std::chrono::seconds(20), [&] {
      return !got.progress.empty() && got.progress.back().find("t_note.fnote") != std::string::npos;
    }));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  run.cancel();
  run.wait();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  ASSERT_EQ(got.end, core::DataLookRun::End::Cancelled) << got.error;
  ASSERT_FALSE(got.results.empty());
  EXPECT_EQ(check::resultCells(got.results.back())[4], "已取消");
  EXPECT_EQ(got.results.back().column.table, "t_note");
  EXPECT_LT(got.results.size(), 8u);
}

TEST_F(DataLook, ATimedOutColumnSaysSoAndTheRestGoOn) {
  Collected got;
  auto s = settings(*server_, 1);
  s.plan = slowNote;
  {
    core::DataLookRun run(s, got.reports());
    run.start();
    run.wait();
  }
  ASSERT_EQ(got.end, core::DataLookRun::End::Finished) << got.error;
  auto rows = got.byColumn();
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows["t_note.fnote"][2], "超时（1 秒）");
  EXPECT_EQ(rows["t_voucher.fexplanation"][2], "2");
  EXPECT_EQ(rows["t]o'p; 表 x.c]'; 列 y"][2], "1");
}

TEST_F(DataLook, AnAccountSetThatCannotBeOpenedEndsTheRunWithTheServersText) {
  Collected got;
  auto s = settings(*server_);
  s.problemDb = "AIS_MISSING";
  s.connectionString = connectionString(*server_, "AIS_MISSING");
  {
    core::DataLookRun run(s, got.reports());
    run.start();
    run.wait();
  }
  EXPECT_EQ(got.end, core::DataLookRun::End::Failed);
  EXPECT_NE(got.error.find("AIS_MISSING"), std::string::npos) << got.error;
  EXPECT_TRUE(got.results.empty());
}

// A window's session, woken as a window is: what take() said since the last look.
struct SessionSeen {
  std::mutex mutex;
  std::condition_variable woken;
  int wakes = 0;
  std::optional<std::size_t> listed;
  std::size_t added = 0;
  std::string progress;
  std::optional<core::DataLookRun::End> ended;
  std::string endText;

  void forget() {
    std::lock_guard l(mutex);
    listed.reset();
    added = 0;
    progress.clear();
    ended.reset();
    endText.clear();
  }
  std::function<void()> wake() {
    return [this] {
      std::lock_guard l(mutex);
      ++wakes;
      woken.notify_all();
    };
  }
  // Takes, as the window does on each wake-up, until `done` holds or 30 s pass.
  bool takeUntil(core::DataLookSession& session, const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      {
        std::unique_lock l(mutex);
        if (!woken.wait_until(l, until, [&] { return wakes > 0; })) return false;
        wakes = 0;
      }
      core::DataLookSession::Changes changes = session.take();
      if (changes.listed) listed = changes.listed;
      added += changes.added;
      if (changes.progress) progress = *changes.progress;
      if (changes.ended) {
        ended = changes.ended;
        endText = changes.endText;
      }
    }
    return true;
  }
};

// A second start while one runs is ignored (the slow column would time out under its 1 s);
// a start after the end begins again from no results, with its own time-out.
TEST_F(DataLook, TheSessionKeepsOneRunsResultsAndARerunStartsAfresh) {
  auto s = settings(*server_);
  s.plan = slowNote;
  SessionSeen seen;
  core::DataLookSession session(s, seen.wake());
  EXPECT_FALSE(session.running());
  session.start(60);
  session.start(1);
  EXPECT_TRUE(session.running());
  ASSERT_TRUE(seen.takeUntil(session, [&] { return seen.progress.find("t_note.fnote") != std::string::npos; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  session.cancel();
  ASSERT_TRUE(seen.takeUntil(session, [&] { return seen.ended.has_value(); }));
  EXPECT_EQ(seen.ended, core::DataLookRun::End::Cancelled);
  EXPECT_FALSE(session.running());
  EXPECT_EQ(seen.listed, std::optional<std::size_t>(8));
  EXPECT_EQ(seen.added, session.results().size());
  EXPECT_LT(session.results().size(), 8u);
  EXPECT_EQ(seen.endText, core::DataLookRun::endText(core::DataLookRun::End::Cancelled, session.results().size(), ""));
  EXPECT_EQ(session.table().view()->rowCount(), session.results().size() + 1);
  EXPECT_EQ(session.csv(), check::resultsCsv(session.results()));

  seen.forget();
  session.start(1);
  EXPECT_TRUE(session.running());
  EXPECT_TRUE(session.results().empty());
  EXPECT_EQ(session.table().view()->rowCount(), 1u);
  ASSERT_TRUE(seen.takeUntil(session, [&] { return seen.ended.has_value(); }));
  EXPECT_EQ(seen.ended, core::DataLookRun::End::Finished);
  EXPECT_FALSE(session.running());
  ASSERT_EQ(session.results().size(), 8u);
  EXPECT_EQ(seen.added, 8u);
  EXPECT_EQ(seen.endText, core::DataLookRun::endText(core::DataLookRun::End::Finished, 8, ""));
  EXPECT_EQ(session.table().view()->rowCount(), 9u);
  bool timedOut = false;
  for (const check::ColumnResult& result : session.results())
    timedOut = timedOut || (result.column.table == "t_note" && check::resultCells(result)[4] == "超时（1 秒）");
  EXPECT_TRUE(timedOut);
  EXPECT_EQ(session.csv(), check::resultsCsv(session.results()));
}

TEST(DataLookCsv, BomHeaderQuotingAndCellsThatLookLikeFormulas) {
  check::ColumnResult quoted;
  quoted.column.table = "t,\"x\"";
  quoted.column.column = "=cmd|' /C calc'!A0";
  quoted.column.type = quoted.column.normalType = 167;
  quoted.column.problemLength = 40;
  quoted.column.normalLength = 10;
  quoted.rows = 1;
  quoted.longest = 16;
  quoted.examples = {{{{"k", "7"}}, "line1\nline2"}};
  check::ColumnResult cannot;
  cannot.column.table = "t_stock";
  cannot.column.column = "fdate";
  cannot.column.type = 61;
  cannot.column.normalType = 58;
  cannot.outcome = check::ColumnResult::Outcome::CannotTell;
  EXPECT_EQ(check::resultsCsv({quoted, cannot}),
            "\xEF\xBB\xBF表名,字段名,问题账套长度,正常账套长度,超长行数,最长数据长度,示例\r\n"
            "\"t,\"\"x\"\"\",'=cmd|' /C calc'!A0,40,10,1,16,\"k=7：line1\nline2\"\r\n"
            "t_stock,fdate,datetime,smalldatetime,无法判断,,\r\n");
}

}  // namespace

// The reports reach a window a batch at a time: one wake-up while reports wait untaken, the
// newest progress line, every result in order, and a wake-up again after a take.
TEST(DataLookReports, OneWakeABatchTheNewestProgressEveryResult) {
  int wakes = 0;
  core::ReportBatches batches([&] { ++wakes; });
  core::DataLookRun::Reports reports = batches.reports();
  check::ColumnResult first, second;
  first.column.column = "fa";
  second.column.column = "fb";
  reports.listed(2);
  reports.progress(1, 2, "正在检查 1/2：t.fa");
  reports.columnDone(first);
  reports.progress(2, 2, "正在检查 2/2：t.fb");
  EXPECT_EQ(wakes, 1);
  core::ReportBatches::Batch batch = batches.take();
  EXPECT_EQ(batch.listed, std::optional<std::size_t>(2));
  ASSERT_TRUE(batch.progress);
  EXPECT_EQ(batch.progress->text, "正在检查 2/2：t.fb");
  ASSERT_EQ(batch.done.size(), 1u);
  EXPECT_FALSE(batch.ended);

  reports.columnDone(second);
  reports.ended(core::DataLookRun::End::Failed, "连接断开");
  EXPECT_EQ(wakes, 2);
  batch = batches.take();
  EXPECT_FALSE(batch.listed);
  EXPECT_FALSE(batch.progress);
  ASSERT_EQ(batch.done.size(), 1u);
  EXPECT_EQ(batch.done[0].column.column, "fb");
  EXPECT_EQ(batch.ended, std::optional<core::DataLookRun::End>(core::DataLookRun::End::Failed));
  EXPECT_EQ(batch.error, "连接断开");
  EXPECT_TRUE(batches.take().done.empty());
}
