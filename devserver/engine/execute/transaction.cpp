// A session's transaction; see transaction.h.

#include "engine/execute/transaction.h"

#include <algorithm>

#include "engine/values/sql_error.h"

namespace engine {
namespace {

// Apart from the engine's own "stmt", whatever the client calls its savepoints.
std::string savepointName(const std::string& name) { return "tsql " + name; }

}  // namespace

Transaction::Transaction(SqliteDb& db) : db_(db) {
  db_.beforeWrite = [this] { startWriting(); };
}

void Transaction::startWriting() {
  if (count_ == 0 || writing_) return;
  db_.beginWrite();
  writing_ = true;
  for (const std::string& name : savepoints_) db_.savepoint(savepointName(name));
}

void Transaction::reset() {
  count_ = 0;
  writing_ = false;
  name_.clear();
  savepoints_.clear();
  descriptor_ = 0;
}

bool Transaction::begin(const std::string& name) {
  if (count_++ > 0) return false;
  name_ = name;
  descriptor_ = nextDescriptor_++;
  return true;
}

bool Transaction::commit() {
  if (count_ == 0) fail(3902);
  if (--count_ > 0) return false;
  if (writing_) {
    try {
      db_.commit();
    } catch (...) {
      db_.rollback();
      reset();
      if (ended) ended(false);
      throw;
    }
  }
  reset();
  if (ended) ended(true);
  return true;
}

void Transaction::rollbackKeeping(const std::function<void()>& rollback, bool whole) {
  std::function<void()> restore;
  if (keepAcrossRollback && db_.inTransaction()) restore = keepAcrossRollback();
  rollback();
  if (whole) reset();
  if (restore) restore();
  if (whole && ended) ended(false);
}

bool Transaction::rollback(const std::string& name) {
  if (count_ == 0) fail(3903);
  if (name.empty() || name == name_) {
    if (writing_) {
      rollbackKeeping([this] { db_.rollback(); }, true);
    } else {
      reset();
      if (ended) ended(false);
    }
    return true;
  }
  auto it = std::find(savepoints_.rbegin(), savepoints_.rend(), name);
  if (it == savepoints_.rend()) fail(6401, {name});
  if (writing_) rollbackKeeping([&] { db_.rollbackTo(savepointName(name)); }, false);
  // Later savepoints are gone; the one rolled back to stays, as in SQL Server.
  savepoints_.erase(it.base(), savepoints_.end());
  return false;
}

void Transaction::save(const std::string& name) {
  if (count_ == 0) fail(628);
  savepoints_.push_back(name);
  if (writing_) db_.savepoint(savepointName(name));
}

bool Transaction::abandon(bool always) {
  if (count_ == 0) return false;
  const bool lost = writing_ && !db_.inTransaction();
  if (!always && !lost) return false;
  if (writing_) {
    rollbackKeeping([this] { db_.rollback(); }, true);
  } else {
    reset();
    if (ended) ended(false);
  }
  return true;
}

}  // namespace engine
