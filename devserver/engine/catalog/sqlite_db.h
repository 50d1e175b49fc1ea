// A thin RAII layer over one session's SQLite connection: prepared statements, binding and
// reading Cells, waiting for the single writer, stopping a statement when the client sends an
// attention, and turning SQLite failures into SqlError (an error raised inside one of the
// engine's SQL functions comes back as itself, e.g. 245 or 8152).
//
// It knows nothing of T-SQL transactions; transaction.h builds them on begin(), savepoints
// and atomically(). Opening the files and the shared writer queue are store.h's.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/values/conversion.h"
#include "engine/values/sql_error.h"

namespace engine {

// Wakes the writers that wait for the lock when a connection of the same store lets it go,
// so the next one gets it at once rather than at its next poll.
class WriterQueue {
 public:
  void released();
  // Waits until the next release or `until`, whichever is first.
  void wait(std::chrono::steady_clock::time_point until);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t releases_ = 0;
};

// SQLite's optimizations every session's connection goes without (SQLITE_TESTCTRL_OPTIMIZATIONS):
// its Bloom filters on automatic indexes hash the bytes of a key, so two strings that the
// collation calls equal ('a' and 'A ') would miss each other in a join.
inline constexpr int kBloomFilter = 0x00080000, kBloomPulldown = 0x00100000;
inline constexpr int kDisabledOptimizations = kBloomFilter | kBloomPulldown;

// A prepared statement of one connection. A short statement's preparation outlives it: when
// it ends, its connection keeps it (reset, bindings cleared) for the next statement of the same
// text, so a statement run again and again (the catalog's lookups, a bulk load's INSERT, a
// prepared handle) is parsed and planned once. SQLite plans it again by itself after a change
// of schema.
class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql);
  // Translated SQL with `bindings` for its ?1, ?2, ...: SQLite looks every numbered parameter
  // up in a list, which makes a statement of n of them cost n^2 to prepare (an IN list of
  // 30,000 takes seconds), so they are rewritten to plain ? in the order they appear.
  Statement(sqlite3* db, const std::string& sql, const std::vector<Cell>& bindings);
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  void bind(int index, const Cell& value);  // 1-based
  bool step();                              // true while a row is available
  void reset();
  int columnCount() const;
  Cell column(int index) const;  // 0-based
  sqlite3_stmt* handle() const { return stmt_; }

 private:
  void open(const std::string& sql);

  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  std::string kept_;  // the text it is kept under when it ends; empty: finalized instead
};

class StatementCache;

class SqliteDb {
 public:
  // Opens `path` (empty: a private in-memory database). Throws std::runtime_error when it
  // cannot be opened.
  explicit SqliteDb(const std::string& path, WriterQueue* writers = nullptr);
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;
  ~SqliteDb();

  void exec(const std::string& sql);  // statements without results or parameters

  // The largest string or binary value a statement may make (SQLite's length limit): past it
  // the statement fails with 701 before the value is built.
  void limitValueBytes(std::size_t bytes);

  // SET LOCK_TIMEOUT: how long a statement waits for the writer lock, in milliseconds; -1
  // waits as long as it takes. Past it the statement fails with 1222.
  void setLockTimeout(int milliseconds) { lockTimeoutMs_ = milliseconds; }
  int lockTimeout() const { return lockTimeoutMs_; }

  // While set, a running statement asks `cancelled` every few milliseconds and stops (error
  // 3617) when it says yes; a wait for the writer lock stops too.
  void watch(std::function<bool()> cancelled);
  void unwatch() { watch(nullptr); }
  const std::function<bool()>& watching() const { return cancelled_; }

  // The writer lock on every database of the connection, waiting as the lock time-out says:
  // BEGIN IMMEDIATE. From then on nothing another session commits can change what this
  // connection reads, so its reads stay those of the latest committed data.
  void beginWrite();
  void commit();
  void rollback();
  // Told after each COMMIT (true) and ROLLBACK (false) of the connection's transaction.
  std::function<void(bool committed)> onEnd;
  bool inTransaction() const { return !sqlite3_get_autocommit(db_); }

  // Runs `work` as one statement of the batch: whatever it changed is undone when it throws.
  // Nests, so a statement inside EXEC(...) is undone alone. Every change holds the writer
  // lock: outside a transaction the statement takes it for itself and commits at its end;
  // `beforeWrite` runs first, where the session starts a transaction that has not written yet.
  template <class Work>
  auto atomically(Work&& work) -> decltype(work()) {
    if (beforeWrite) beforeWrite();
    const bool own = !inTransaction();
    if (own)
      beginWrite();
    else
      control("SAVEPOINT stmt");
    try {
      if constexpr (std::is_void_v<decltype(work())>) {
        work();
        finishStatement(own);
      } else {
        auto result = work();
        finishStatement(own);
        return result;
      }
    } catch (...) {
      undoStatement(own);
      throw;
    }
  }
  std::function<void()> beforeWrite;

  // Has the connection count its own changes to `tables` ("schema.table" each) from now on,
  // by temporary triggers; once per connection, later calls change nothing. ownChanges() goes
  // up with each changed row of them and with every undo (rollback, to a savepoint or of a
  // failed statement), so a cache of what the connection read from them is current while it
  // stays and no other connection has committed (dataVersion).
  void watchChanges(const std::vector<std::string>& tables);
  uint64_t ownChanges() const { return ownChanges_; }
  // What PRAGMA schema.data_version says: it changes when another connection commits there.
  int64_t dataVersion(const char* schema);

  void savepoint(const std::string& name);   // SAVEPOINT "name"
  void rollbackTo(const std::string& name);  // ROLLBACK TO "name", which stays
  sqlite3* handle() const { return db_; }
  int64_t changes() const { return sqlite3_changes64(db_); }

  // Runs `prepare` (SQLite's preparation of a long statement, during which SQLite asks no
  // one) while another thread asks the watch every few milliseconds and interrupts the
  // connection when it says stop: the preparation then fails with SQLITE_INTERRUPT.
  int prepareInterruptibly(const std::function<int()>& prepare);
  // The connection being watched on this thread, if any: the one a long statement is
  // prepared on.
  static SqliteDb* watchedOnThisThread();

 private:
  void control(const std::string& sql);  // transaction control: never interrupted
  void finishStatement(bool own);
  void undoStatement(bool own);
  static int onProgress(void* self);
  static int onBusy(void* self, int attempts);

  sqlite3* db_ = nullptr;
  std::unique_ptr<StatementCache> statements_;
  uint64_t ownChanges_ = 0;
  bool watchingChanges_ = false;
  WriterQueue* writers_;
  int lockTimeoutMs_ = -1;
  std::function<bool()> cancelled_;
  std::chrono::steady_clock::time_point lastLook_;
  bool controlling_ = false;
  bool watcherAsks_ = false;  // in prepareInterruptibly: only its thread asks cancelled_
  bool queueing_ = false;  // in beginWrite(), which waits in the writers' queue itself
  std::chrono::steady_clock::time_point busySince_;
};

// Turns the current SQLite error into the SqlError to report: the one an SQL function kept
// with raiseFromFunction during the failed step, if any.
[[noreturn]] void throwSqliteError(sqlite3* db, int rc);

// Fails the SQL function's statement with `e`, which throwSqliteError then throws.
void raiseFromFunction(sqlite3_context* ctx, SqlError e);

// Quotes a SQLite identifier that the engine generated itself.
std::string quoteIdent(const std::string& name);

}  // namespace engine
