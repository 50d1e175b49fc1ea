// The state of the window "超长数据明细" between its run and its controls; see
// data_look_session.h.
#include "core/data_look_session.h"

#include <utility>

namespace core {

DataLookSession::DataLookSession(DataLookRun::Settings settings, std::function<void()> wake)
    : settings_(std::move(settings)), batches_(std::move(wake)) {}

DataLookSession::~DataLookSession() { stop(); }

void DataLookSession::start(long timeoutSeconds) {
  if (running()) return;
  run_.reset();
  batches_.take();  // what the last run left unread
  results_.clear();
  table_ = ResultsTable();
  ended_ = false;

  DataLookRun::Settings settings = settings_;
  settings.timeoutSeconds = timeoutSeconds;
  run_ = std::make_unique<DataLookRun>(std::move(settings), batches_.reports());
  run_->start();
}

DataLookSession::Changes DataLookSession::take() {
  ReportBatches::Batch batch = batches_.take();
  Changes changes;
  changes.listed = batch.listed;
  changes.added = batch.done.size();
  for (check::ColumnResult& result : batch.done) {
    table_.add(result);
    results_.push_back(std::move(result));
  }
  if (batch.progress) changes.progress = std::move(batch.progress->text);
  if (batch.ended) {
    ended_ = true;
    changes.ended = batch.ended;
    changes.endText = DataLookRun::endText(*batch.ended, results_.size(), batch.error);
  }
  return changes;
}

void DataLookSession::cancel() {
  if (running()) run_->cancel();
}

void DataLookSession::stop() { run_.reset(); }

}  // namespace core
