// Runs the look at the longer columns' data off the window's thread, on a connection of its own.
//
// The run opens its connection when it starts and closes it when it ends, as the tool's other
// actions do; it lists the longer columns, then checks them one after another and reports each
// as it is done. Every statement has the time-out given; a column that runs out of it is
// reported so and the run goes on. cancel() stops the running statement (an attention to the
// server) and the run with it. The reports come on the run's own thread: a window hands them
// to its own thread. Plain C++, no window.
#pragma once

#include <atomic>
#include <deque>
#include <optional>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "check/data_look.h"
#include "platform/grid_source.h"

namespace db {
class Connection;
}

namespace core {

// The grid's table of a run's results, grown as they come: the header as its first row, then
// one row per result, the cells of check::resultCells. view() is a table of the rows so far
// that later rows leave as it is, so a window rebinds its grid in the same short time however
// many results there are. Both windows bind their grid to it.
class ResultsTable {
 public:
  ResultsTable();
  void add(const check::ColumnResult& result);
  std::shared_ptr<const platform::GridSource> view() const;

 private:
  std::shared_ptr<std::deque<std::optional<std::string>>> cells_;
};
// The widths of that grid's seven columns, in twips.
inline constexpr int kResultWidths[] = {2400, 2400, 1500, 1500, 1200, 1500, 9000};

// The progress line while the column list is read, before the first column.
inline constexpr char kListingText[] = "正在列出超长字段…";
class DataLookRun {
 public:
  struct Settings {
    std::string connectionString;  // OLE DB form, the problem account set as initial catalog
    std::string problemDb;
    std::string normalDb;
    long timeoutSeconds = 60;      // per statement; 0 waits forever
    // What to run for a column; planColumn unless a caller needs another (tests slow one down).
    std::function<check::ColumnPlan(const std::string& problemDb, const check::LongerColumn&)> plan = check::planColumn;
  };

  enum class End { Finished, Cancelled, Failed };

  struct Reports {
    // The column list is read: `total` columns to check.
    std::function<void(std::size_t total)> listed;
    // A column is being checked: its progressText, `position` from 1.
    std::function<void(std::size_t position, std::size_t total, const std::string& text)> progress;
    std::function<void(const check::ColumnResult&)> columnDone;
    // Last report. Failed: the connection or the column list failed, with the provider's text.
    std::function<void(End, const std::string& error)> ended;
  };

  DataLookRun(Settings settings, Reports reports);
  // Cancels a run still going and waits for its thread.
  ~DataLookRun();
  DataLookRun(const DataLookRun&) = delete;
  DataLookRun& operator=(const DataLookRun&) = delete;

  // The progress line once a run has ended, `done` columns checked.
  static std::string endText(End end, std::size_t done, const std::string& error);

  void start();
  // From any thread; the run ends soon after with End::Cancelled (or Finished, if it was done).
  void cancel();
  // Waits until the run has ended.
  void wait();

 private:
  void run();
  check::ColumnResult checkColumn(const check::LongerColumn& column);
  std::vector<std::string> keyOf(std::int64_t tableId);

  Settings settings_;
  Reports reports_;
  std::unique_ptr<db::Connection> connection_;
  std::atomic<bool> cancelled_{false};
  std::thread thread_;
  std::vector<std::pair<std::int64_t, std::vector<std::string>>> keys_;  // per table, as found
};

// A run's reports gathered for a window's thread. The run's thread adds them; the window takes
// whatever has come since it last took, at once, and of the progress lines only the newest, so
// a run over thousands of quick columns costs the window one wake-up per batch, not two per
// column. `wake` is called on the run's thread when reports arrive and none were waiting: a
// window posts itself a message there.
class ReportBatches {
 public:
  struct Progress {
    std::size_t position = 0, total = 0;
    std::string text;
  };
  struct Batch {
    std::optional<std::size_t> listed;  // the column count, once the list is read
    std::optional<Progress> progress;   // the newest progress line
    std::vector<check::ColumnResult> done;
    std::optional<DataLookRun::End> ended;
    std::string error;  // with ended
  };

  explicit ReportBatches(std::function<void()> wake) : wake_(std::move(wake)) {}
  // The reports to give a DataLookRun; they name this object, which must outlive the run.
  DataLookRun::Reports reports();
  // Everything since the last take; an empty batch when nothing came.
  Batch take();

 private:
  template <class Change>
  void add(Change&& change);

  std::function<void()> wake_;
  std::mutex mutex_;
  Batch pending_;
  bool waiting_ = false;  // a wake is out and not yet answered by take()
};

}  // namespace core
