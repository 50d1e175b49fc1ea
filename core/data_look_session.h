// What the window "超长数据明细" does, without a window toolkit: it starts a run of the look at
// the longer columns' data, gathers the run's reports, keeps the results and the grid's table
// of them, and says when and how the run ended.
//
// A shell (qt/check, win32/) owns one DataLookSession and gives it a wake-up that posts a call to
// its own thread; there it calls take() and shows what changed. Everything but the wake-up is
// called on the window's thread.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "check/data_look.h"
#include "core/data_look_run.h"

namespace core {

class DataLookSession {
 public:
  // What has changed since the last take().
  struct Changes {
    std::optional<std::size_t> listed;   // the column count, once the list is read
    std::size_t added = 0;               // new results, at the end of results()
    std::optional<std::string> progress; // the newest progress line
    std::optional<DataLookRun::End> ended;
    std::string endText;                 // with ended: the progress line from then on
  };

  // `settings` name the pair and the connection; their time-out is the window's first one.
  // `wake` is called on the run's thread when reports wait and the last ones were taken.
  DataLookSession(DataLookRun::Settings settings, std::function<void()> wake);
  ~DataLookSession();
  DataLookSession(const DataLookSession&) = delete;
  DataLookSession& operator=(const DataLookSession&) = delete;

  const DataLookRun::Settings& settings() const { return settings_; }

  // Starts a run with `timeoutSeconds` per statement, afresh: no results, and what the last
  // run left unread is dropped. Does nothing while one is running.
  void start(long timeoutSeconds);
  Changes take();
  // Stops the running statement; the run ends soon after. Nothing while none is running.
  void cancel();
  // Cancels a run still going and waits for its thread: the wake-up names the window, so a
  // window calls this before it goes.
  void stop();
  bool running() const { return run_ != nullptr && !ended_; }

  const std::vector<check::ColumnResult>& results() const { return results_; }
  const ResultsTable& table() const { return table_; }  // what the grid shows of results()
  std::string csv() const { return check::resultsCsv(results_); }

 private:
  DataLookRun::Settings settings_;
  ReportBatches batches_;  // before run_, which uses it and goes first
  std::unique_ptr<DataLookRun> run_;
  bool ended_ = false;
  std::vector<check::ColumnResult> results_;
  ResultsTable table_;
};

}  // namespace core
