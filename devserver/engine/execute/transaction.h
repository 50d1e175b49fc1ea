// One session's T-SQL transaction over its SQLite connection, counted as SQL Server counts it.
//
// BEGIN TRAN takes nothing. Until the transaction first writes, every statement reads the
// latest committed data, as under READ_COMMITTED_SNAPSHOT, and a session idling in a
// transaction holds nothing. Its first write waits for the writer lock, which it then keeps
// to the end (one SQLite transaction), replaying the savepoints named so far; holding the
// writer, it always reads the latest data too. @@TRANCOUNT counts BEGINs, COMMIT counts down
// and commits at zero, ROLLBACK ends it all; ROLLBACK TRAN name goes back to the latest
// savepoint of that name and keeps the transaction, or ends it when it names the outermost
// BEGIN TRAN. Telling the client (ENVCHANGE) is the executor's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/catalog/sqlite_db.h"

namespace engine {

class Transaction {
 public:
  explicit Transaction(SqliteDb& db);
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  int count() const { return count_; }                // @@TRANCOUNT
  uint64_t descriptor() const { return descriptor_; }  // of the open transaction, else 0

  // Each returns true when a transaction began or ended, which the client must be told.
  bool begin(const std::string& name);
  bool commit();                             // 3902 without a transaction
  bool rollback(const std::string& name);    // 3903 without one, 6401 for an unknown name
  void save(const std::string& name);        // 628 without a transaction

  // After a failed statement: ends the transaction when `always` (XACT_ABORT, a deadlock
  // victim) or when SQLite has ended it already. True when it ended.
  bool abandon(bool always);

  // Asked just before SQLite rolls back: what it returns (if anything) runs just after, to put
  // back what must outlive the rollback.
  std::function<std::function<void()>()> keepAcrossRollback;
  // Told when the outermost transaction ends: committed (true) or rolled back (false).
  std::function<void(bool committed)> ended;

 private:
  void startWriting();
  void reset();
  // SQLite's rollback of the whole transaction, or to a savepoint, keeping what asks to be kept.
  void rollbackKeeping(const std::function<void()>& rollback, bool whole);

  SqliteDb& db_;
  int count_ = 0;
  bool writing_ = false;  // holds the writer lock in its SQLite transaction
  std::string name_;      // of the outermost BEGIN TRAN
  std::vector<std::string> savepoints_;
  uint64_t descriptor_ = 0;
  uint64_t nextDescriptor_ = 1;
};

}  // namespace engine
