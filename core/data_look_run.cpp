// The run of the look at the longer columns' data; see data_look_run.h.
//
// One thread, one connection, one statement at a time. A table's key is looked up once, and
// only for a column that has rows to show.
#include "core/data_look_run.h"

#include <utility>

#include "db/command_errors.h"
#include "db/connection.h"
#include "db/data_source.h"
#include "db/recordset.h"
#include "platform/run_time_error.h"

namespace core {
using namespace check;

namespace {

std::shared_ptr<const db::DataSource> rowsOf(db::Connection& cn, const std::string& statement) {
  db::Recordset rs;
  rs.Open(statement, cn, db::adOpenStatic, db::adLockReadOnly);
  auto rows = rs.DataSource();
  rs.Close();
  return rows;
}

std::vector<std::optional<std::string>> rowOf(const db::DataSource& rows, std::size_t row) {
  std::vector<std::optional<std::string>> cells;
  for (std::size_t column = 0; column < rows.columnCount(); ++column) cells.push_back(rows.value(row, column));
  return cells;
}

}  // namespace

namespace {

// The rows of a ResultsTable present when it was asked for; the deque keeps its cells where
// they are as rows are added behind them.
class ResultsView : public platform::GridSource {
 public:
  explicit ResultsView(std::shared_ptr<const std::deque<std::optional<std::string>>> cells)
      : cells_(std::move(cells)), columns_(resultHeader().size()), rows_(cells_->size() / columns_) {}
  std::size_t rowCount() const override { return rows_; }
  std::size_t columnCount() const override { return columns_; }
  const std::optional<std::string>& value(std::size_t row, std::size_t column) const override {
    return (*cells_)[row * columns_ + column];
  }

 private:
  std::shared_ptr<const std::deque<std::optional<std::string>>> cells_;
  std::size_t columns_, rows_;
};

}  // namespace

ResultsTable::ResultsTable() : cells_(std::make_shared<std::deque<std::optional<std::string>>>()) {
  for (const std::string& name : resultHeader()) cells_->emplace_back(name);
}

void ResultsTable::add(const ColumnResult& result) {
  for (std::string& cell : resultCells(result)) cells_->emplace_back(std::move(cell));
}

std::shared_ptr<const platform::GridSource> ResultsTable::view() const {
  return std::make_shared<const ResultsView>(cells_);
}

std::string DataLookRun::endText(End end, std::size_t done, const std::string& error) {
  switch (end) {
    case End::Finished:
      return "检查完毕：" + std::to_string(done) + " 个字段。";
    case End::Cancelled:
      return "已取消：检查了 " + std::to_string(done) + " 个字段。";
    case End::Failed:
      break;
  }
  return "检查未能完成：" + error;
}

DataLookRun::DataLookRun(Settings settings, Reports reports)
    : settings_(std::move(settings)), reports_(std::move(reports)), connection_(std::make_unique<db::Connection>()) {}

DataLookRun::~DataLookRun() {
  cancel();
  wait();
}

void DataLookRun::start() { thread_ = std::thread([this] { run(); }); }

void DataLookRun::cancel() {
  cancelled_ = true;
  connection_->Cancel();
}

void DataLookRun::wait() {
  if (thread_.joinable()) thread_.join();
}

void DataLookRun::run() {
  End end = End::Finished;
  std::string error;
  db::Connection& cn = *connection_;
  try {
    cn.setCommandTimeout(settings_.timeoutSeconds);
    cn.setConnectionString(settings_.connectionString);
    cn.Open();
    std::vector<LongerColumn> columns;
    auto listed = rowsOf(cn, longerColumnsQuery(settings_.problemDb, settings_.normalDb));
    for (std::size_t row = 0; row < listed->rowCount(); ++row) columns.push_back(readLongerColumn(rowOf(*listed, row)));
    if (reports_.listed) reports_.listed(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (cancelled_) {
        end = End::Cancelled;
        break;
      }
      if (reports_.progress) reports_.progress(i + 1, columns.size(), progressText(i + 1, columns.size(), columns[i]));
      ColumnResult result = checkColumn(columns[i]);
      if (reports_.columnDone) reports_.columnDone(result);
      if (result.outcome == ColumnResult::Outcome::Cancelled) {
        end = End::Cancelled;
        break;
      }
    }
  } catch (const db::CommandInterrupted& e) {
    if (e.reason() == db::CommandInterrupted::Reason::Cancelled) {
      end = End::Cancelled;
    } else {
      end = End::Failed;
      error = "列出超长字段超时（" + std::to_string(settings_.timeoutSeconds) + " 秒）。";
    }
  } catch (const platform::RunTimeError& e) {
    end = End::Failed;
    error = e.description();
  }
  if (cn.State() == db::adStateOpen) {
    try {
      cn.Close();
    } catch (const platform::RunTimeError&) {
      // The results are in; a connection that fails to close has nothing more to give.
    }
  }
  if (reports_.ended) reports_.ended(end, error);
}

ColumnResult DataLookRun::checkColumn(const LongerColumn& column) {
  ColumnResult result;
  result.column = column;
  const ColumnPlan plan = settings_.plan(settings_.problemDb, column);
  if (plan.cannotTell) {
    result.outcome = ColumnResult::Outcome::CannotTell;
    return result;
  }
  if (plan.alwaysFits) return result;
  try {
    db::Connection& cn = *connection_;
    auto counted = rowsOf(cn, plan.countStatement);
    if (counted->rowCount() > 0) {
      result.rows = std::stoll(counted->value(0, 0).value_or("0"));
      if (const auto& longest = counted->value(0, 1))
        result.longest = plan.longestIsValue ? integerDigits(*longest) : std::stoll(*longest);
    }
    if (result.rows > 0) {
      const std::vector<std::string> key = keyOf(column.tableId);
      auto examples = rowsOf(cn, examplesStatement(settings_.problemDb, column, key));
      for (std::size_t row = 0; row < examples->rowCount(); ++row) {
        Example example;
        for (std::size_t k = 0; k < key.size(); ++k) example.key.emplace_back(key[k], examples->value(row, k).value_or("<NULL>"));
        example.value = examples->value(row, key.size()).value_or("<NULL>");
        result.examples.push_back(std::move(example));
      }
    }
  } catch (const db::CommandInterrupted& e) {
    result.examples.clear();
    if (e.reason() == db::CommandInterrupted::Reason::Cancelled || cancelled_) {
      result.outcome = ColumnResult::Outcome::Cancelled;
    } else {
      result.outcome = ColumnResult::Outcome::TimedOut;
      result.timeoutSeconds = settings_.timeoutSeconds;
    }
  } catch (const platform::RunTimeError& e) {
    result.examples.clear();
    result.outcome = cancelled_ ? ColumnResult::Outcome::Cancelled : ColumnResult::Outcome::Failed;
    result.error = e.description();
  }
  return result;
}

std::vector<std::string> DataLookRun::keyOf(std::int64_t tableId) {
  for (const auto& [id, key] : keys_) {
    if (id == tableId) return key;
  }
  std::vector<std::string> key;
  auto rows = rowsOf(*connection_, keyColumnsQuery(settings_.problemDb, tableId));
  for (std::size_t row = 0; row < rows->rowCount() && rows->value(row, 0) == rows->value(0, 0); ++row)
    key.push_back(rows->value(row, 1).value_or(""));
  keys_.emplace_back(tableId, key);
  return key;
}

template <class Change>
void ReportBatches::add(Change&& change) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    change(pending_);
    wake = !waiting_;
    waiting_ = true;
  }
  if (wake && wake_) wake_();
}

DataLookRun::Reports ReportBatches::reports() {
  DataLookRun::Reports reports;
  reports.listed = [this](std::size_t total) { add([&](Batch& b) { b.listed = total; }); };
  reports.progress = [this](std::size_t position, std::size_t total, const std::string& text) {
    add([&](Batch& b) { b.progress = Progress{position, total, text}; });
  };
  reports.columnDone = [this](const ColumnResult& result) { add([&](Batch& b) { b.done.push_back(result); }); };
  reports.ended = [this](DataLookRun::End end, const std::string& error) {
    add([&](Batch& b) {
      b.ended = end;
      b.error = error;
    });
  };
  return reports;
}

ReportBatches::Batch ReportBatches::take() {
  std::lock_guard<std::mutex> lock(mutex_);
  Batch batch = std::move(pending_);
  pending_ = Batch();
  waiting_ = false;
  return batch;
}

}  // namespace core
