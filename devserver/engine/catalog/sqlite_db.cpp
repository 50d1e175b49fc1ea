// SQLite connection and statements; see sqlite_db.h.

#include "engine/catalog/sqlite_db.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <stdexcept>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/values/sql_error.h"

namespace engine {
namespace {

thread_local std::optional<SqlError> pending;

// The error a function raised during the last failed step on this thread, once.
std::optional<SqlError> takePendingError() {
  std::optional<SqlError> e = std::move(pending);
  pending.reset();
  return e;
}

}  // namespace

void raiseFromFunction(sqlite3_context* ctx, SqlError e) {
  pending = std::move(e);
  sqlite3_result_error(ctx, "server error", -1);
}

[[noreturn]] void throwSqliteError(sqlite3* db, int rc) {
  if (auto pending = takePendingError()) throw *pending;
  int extended = sqlite3_extended_errcode(db);
  std::string text = sqlite3_errmsg(db);
  if (extended == SQLITE_CONSTRAINT_NOTNULL) {
    // "NOT NULL constraint failed: t17.c3": the engine's names; the caller adds the user's.
    throw SqlError(message(515, {text}, 0));
  }
  if (extended == SQLITE_CONSTRAINT_UNIQUE || extended == SQLITE_CONSTRAINT_PRIMARYKEY) {
    // "UNIQUE constraint failed: t17.c1, t17.c2": the caller names the key and its value.
    throw SqlError(message(2627, {text}, 0));
  }
  if (rc == SQLITE_INTERRUPT) throw SqlError(message(3617, {"The query was cancelled."}, 0));
  // Out of memory, or of descriptors for a file SQLite needed (a sort's or a journal's):
  // the server's resources, as SQL Server reports them.
  // A value past limitValueBytes is the statement's memory limit.
  if ((rc & 0xFF) == SQLITE_NOMEM || (rc & 0xFF) == SQLITE_TOOBIG ||
      ((rc & 0xFF) == SQLITE_CANTOPEN && (sqlite3_system_errno(db) == EMFILE || sqlite3_system_errno(db) == ENFILE)))
    throw SqlError(message(701, {"default"}, 0));
  // SQLite's own depth limits, reached by a statement the translator let through.
  if (text.find("Expression tree is too large") != std::string::npos ||
      text.find("parser stack overflow") != std::string::npos ||
      text.find("too many terms in compound SELECT") != std::string::npos) {
    throw SqlError(message(191, {}, 0));
  }
  // The writer lock is only ever taken by beginWrite(), which waits for it, and onBusy waits
  // out the others (up to a bound); a snapshot that
  // went stale before its first write is what SQL Server reports as a deadlock victim.
  if (extended == SQLITE_BUSY_SNAPSHOT) throw SqlError(message(1205, {}, 0));
  if ((rc & 0xFF) == SQLITE_BUSY) throw SqlError(message(1222, {}, 0));
  if (text.find("integer overflow") != std::string::npos) {
    throw SqlError(message(8115, {"expression", "int"}, 0));
  }
  throw SqlError(message(50000, {"internal error:", text}, 0));
}

std::string quoteIdent(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    out.push_back(c);
    if (c == '"') out.push_back('"');
  }
  out.push_back('"');
  return out;
}

namespace {

// SQLite evaluates each constant part of a statement once, ahead of the rows, and compares
// every new one with all it already set aside: n constants cost n^2 to prepare (50,000 OR'ed
// comparisons of literals take a quarter of a minute). Statements that long have them
// evaluated in place instead, which is linear; shorter ones keep the optimization.
int prepare(sqlite3* db, const std::string& sql, sqlite3_stmt** stmt) {
  constexpr std::size_t kLongStatement = 64 * 1024;
  constexpr int kFactorOutConst = 0x00000008;
  const bool longText = sql.size() > kLongStatement;
  if (longText) sqlite3_test_control(SQLITE_TESTCTRL_OPTIMIZATIONS, db, kDisabledOptimizations | kFactorOutConst);
  auto run = [&] { return sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), stmt, nullptr); };
  SqliteDb* watched = longText ? SqliteDb::watchedOnThisThread() : nullptr;
  int rc = watched && watched->handle() == db ? watched->prepareInterruptibly(run) : run();
  if (longText) sqlite3_test_control(SQLITE_TESTCTRL_OPTIMIZATIONS, db, kDisabledOptimizations);
  return rc;
}

}  // namespace

// The statements a connection has finished with, by text, the least recently used let go past
// kCapacity. Only its own session's thread touches a connection, so only the registry of
// connections takes a lock.
class StatementCache {
 public:
  static constexpr std::size_t kCapacity = 64;
  static constexpr std::size_t kLongestText = 16 * 1024;

  ~StatementCache() {
    for (Entry& e : kept_) sqlite3_finalize(e.stmt);
  }

  sqlite3_stmt* take(const std::string& sql) {
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
      if (it->sql.size() != sql.size() || it->sql != sql) continue;
      sqlite3_stmt* stmt = it->stmt;
      *it = std::move(kept_.back());
      kept_.pop_back();
      return stmt;
    }
    return nullptr;
  }

  void keep(std::string sql, sqlite3_stmt* stmt) {
    if (kept_.size() == kCapacity) {
      auto oldest = std::min_element(kept_.begin(), kept_.end(),
                                     [](const Entry& a, const Entry& b) { return a.used < b.used; });
      sqlite3_finalize(oldest->stmt);
      *oldest = std::move(kept_.back());
      kept_.pop_back();
    }
    kept_.push_back({std::move(sql), stmt, ++clock_});
  }

  static void enrol(sqlite3* db, StatementCache* cache) {
    std::lock_guard lock(registryMutex());
    registry()[db] = cache;
  }
  static void withdraw(sqlite3* db) {
    std::lock_guard lock(registryMutex());
    registry().erase(db);
  }
  static StatementCache* of(sqlite3* db) {
    std::lock_guard lock(registryMutex());
    auto it = registry().find(db);
    return it == registry().end() ? nullptr : it->second;
  }

 private:
  struct Entry {
    std::string sql;
    sqlite3_stmt* stmt;
    uint64_t used;
  };
  static std::mutex& registryMutex() {
    static std::mutex m;
    return m;
  }
  static std::unordered_map<sqlite3*, StatementCache*>& registry() {
    static std::unordered_map<sqlite3*, StatementCache*> r;
    return r;
  }

  std::vector<Entry> kept_;
  uint64_t clock_ = 0;
};

void Statement::open(const std::string& sql) {
  StatementCache* cache = sql.size() <= StatementCache::kLongestText ? StatementCache::of(db_) : nullptr;
  if (cache) stmt_ = cache->take(sql);
  if (!stmt_) {
    int rc = prepare(db_, sql, &stmt_);
    if (rc != SQLITE_OK) throwSqliteError(db_, rc);
  }
  if (cache) kept_ = sql;
}

Statement::Statement(sqlite3* db, const std::string& sql) : db_(db) { open(sql); }

Statement::Statement(sqlite3* db, const std::string& sql, const std::vector<Cell>& bindings)
    : db_(db) {
  std::string text;
  text.reserve(sql.size());
  std::vector<const Cell*> order;
  order.reserve(bindings.size());
  for (size_t i = 0; i < sql.size();) {
    char c = sql[i];
    if (c == '\'' || c == '"') {  // a quoted run ('' inside closes and reopens it)
      size_t end = sql.find(c, i + 1);
      end = end == std::string::npos ? sql.size() : end + 1;
      text.append(sql, i, end - i);
      i = end;
    } else if (c == '?' && i + 1 < sql.size() && std::isdigit(static_cast<unsigned char>(sql[i + 1]))) {
      size_t number = 0;
      for (++i; i < sql.size() && std::isdigit(static_cast<unsigned char>(sql[i])); ++i) {
        number = number * 10 + static_cast<size_t>(sql[i] - '0');
      }
      if (number == 0 || number > bindings.size()) throw SqlError(message(50000, {"internal error:", "parameter"}, 0));
      order.push_back(&bindings[number - 1]);
      text += '?';
    } else {
      text += c;
      ++i;
    }
  }
  // A value used in several places takes a parameter each; past SQLite's limit the numbered
  // form stays, slower but right.
  bool anonymous = order.size() <= 32766;
  open(anonymous ? text : sql);
  if (anonymous) {
    for (size_t k = 0; k < order.size(); ++k) bind(static_cast<int>(k + 1), *order[k]);
  } else {
    for (size_t k = 0; k < bindings.size(); ++k) bind(static_cast<int>(k + 1), bindings[k]);
  }
}

Statement::~Statement() {
  StatementCache* cache = kept_.empty() || !stmt_ ? nullptr : StatementCache::of(db_);
  if (!cache) {
    sqlite3_finalize(stmt_);
    return;
  }
  // Reset ends the statement's read of the database, as finalizing would.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  cache->keep(std::move(kept_), stmt_);
}

void Statement::bind(int index, const Cell& v) {
  switch (v.kind) {
    case Cell::Kind::Null: sqlite3_bind_null(stmt_, index); break;
    case Cell::Kind::Int: sqlite3_bind_int64(stmt_, index, v.i); break;
    case Cell::Kind::Real: sqlite3_bind_double(stmt_, index, v.d); break;
    case Cell::Kind::Text:
      sqlite3_bind_text64(stmt_, index, v.s.data(), v.s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      break;
    case Cell::Kind::Blob:
      sqlite3_bind_blob64(stmt_, index, v.s.data(), v.s.size(), SQLITE_TRANSIENT);
      break;
  }
}

bool Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  sqlite3_reset(stmt_);
  throwSqliteError(db_, rc);
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

int Statement::columnCount() const { return sqlite3_column_count(stmt_); }

Cell Statement::column(int i) const {
  switch (sqlite3_column_type(stmt_, i)) {
    case SQLITE_INTEGER: return Cell::integer(sqlite3_column_int64(stmt_, i));
    case SQLITE_FLOAT: return Cell::real(sqlite3_column_double(stmt_, i));
    case SQLITE_TEXT: {
      auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
      return Cell::string(std::string(p, sqlite3_column_bytes(stmt_, i)));
    }
    case SQLITE_BLOB: {
      auto p = static_cast<const char*>(sqlite3_column_blob(stmt_, i));
      return Cell::blob(std::string(p ? p : "", sqlite3_column_bytes(stmt_, i)));
    }
    default: return Cell::null();
  }
}

void WriterQueue::released() {
  {
    std::lock_guard lock(mutex_);
    ++releases_;
  }
  changed_.notify_all();
}

void WriterQueue::wait(std::chrono::steady_clock::time_point until) {
  std::unique_lock lock(mutex_);
  uint64_t seen = releases_;
  changed_.wait_until(lock, until, [&] { return releases_ != seen; });
}

SqliteDb::SqliteDb(const std::string& path, WriterQueue* writers) : writers_(writers) {
  // Nothing reads SQLite's memory statistics, and keeping them takes a process-wide mutex on
  // every allocation of every session. Only possible before SQLite's first use; later it is a
  // harmless refusal.
  static const int noStatistics = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  (void)noStatistics;
  // One connection serves one session on one thread at a time.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(path.empty() ? ":memory:" : path.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw std::runtime_error("cannot open " + path + ": " + why);
  }
  sqlite3_extended_result_codes(db_, 1);
  statements_ = std::make_unique<StatementCache>();
  StatementCache::enrol(db_, statements_.get());
  // Every thousand virtual-machine steps: cheap beside the work, and a look at the client
  // every few milliseconds at most (onProgress keeps the time).
  sqlite3_progress_handler(db_, 1000, &SqliteDb::onProgress, this);
  sqlite3_busy_handler(db_, &SqliteDb::onBusy, this);
}

SqliteDb::~SqliteDb() {
  if (inTransaction()) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    if (writers_) writers_->released();
  }
  StatementCache::withdraw(db_);
  statements_.reset();
  sqlite3_close(db_);
}

void SqliteDb::limitValueBytes(std::size_t bytes) {
  constexpr std::size_t kMostSqliteTakes = 0x7fffffff;
  sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, static_cast<int>(std::min(bytes, kMostSqliteTakes)));
}

void SqliteDb::exec(const std::string& sql) {
  char* err = nullptr;
  int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
  sqlite3_free(err);
  if (rc != SQLITE_OK) throwSqliteError(db_, rc);
}

// One statement, kept prepared as the others are: every statement of a batch takes and
// releases a savepoint.
void SqliteDb::control(const std::string& sql) {
  controlling_ = true;
  try {
    Statement s(db_, sql);
    s.step();
  } catch (...) {
    controlling_ = false;
    throw;
  }
  controlling_ = false;
}

namespace {
thread_local SqliteDb* watchedHere = nullptr;
}

void SqliteDb::watch(std::function<bool()> cancelled) {
  cancelled_ = std::move(cancelled);
  lastLook_ = std::chrono::steady_clock::now();
  if (cancelled_) watchedHere = this;
  else if (watchedHere == this) watchedHere = nullptr;
}

SqliteDb* SqliteDb::watchedOnThisThread() { return watchedHere; }

int SqliteDb::prepareInterruptibly(const std::function<int()>& prepare) {
  if (!cancelled_) return prepare();
  std::mutex m;
  std::condition_variable finishedChanged;
  bool finished = false;
  // The session's thread is inside SQLite until `finished`, so the watch is this thread's
  // alone meanwhile; the join hands it back.
  watcherAsks_ = true;
  std::thread watcher([&] {
    std::unique_lock lock(m);
    while (!finishedChanged.wait_for(lock, std::chrono::milliseconds(5), [&] { return finished; })) {
      if (cancelled_()) {
        sqlite3_interrupt(db_);
        return;
      }
    }
  });
  int rc = prepare();
  {
    std::lock_guard lock(m);
    finished = true;
  }
  finishedChanged.notify_one();
  watcher.join();
  watcherAsks_ = false;
  return rc;
}

int SqliteDb::onProgress(void* self) {
  auto* db = static_cast<SqliteDb*>(self);
  if (db->controlling_ || db->watcherAsks_ || !db->cancelled_) return 0;
  constexpr auto kLookEvery = std::chrono::milliseconds(5);
  auto now = std::chrono::steady_clock::now();
  if (now - db->lastLook_ < kLookEvery) return 0;
  db->lastLook_ = now;
  return db->cancelled_() ? 1 : 0;
}

// Apart from the writer lock, SQLite's locks in WAL mode are held for moments: a connection's
// first look at the store, or a read that meets a commit rewriting the WAL's header. Many
// sessions opening at once meet them; they wait (until an attention) instead of failing with 1222.
int SqliteDb::onBusy(void* self, int attempts) {
  auto* db = static_cast<SqliteDb*>(self);
  if (db->queueing_) return 0;
  constexpr auto kLongest = std::chrono::seconds(30);
  auto now = std::chrono::steady_clock::now();
  if (attempts == 0) db->busySince_ = now;
  if (now - db->busySince_ > kLongest) return 0;
  if (!db->controlling_ && !db->watcherAsks_ && db->cancelled_ && db->cancelled_()) return 0;
  std::this_thread::sleep_for(std::chrono::microseconds(attempts < 10 ? 100 : 2000));
  return 1;
}

void SqliteDb::beginWrite() {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point started = Clock::now();
  const Clock::time_point deadline =
      lockTimeoutMs_ < 0 ? Clock::time_point::max() : started + std::chrono::milliseconds(lockTimeoutMs_);
  // The writers wake each other; the poll only covers a release that came between a failed
  // attempt and the wait.
  constexpr auto kPoll = std::chrono::milliseconds(5);
  while (true) {
    controlling_ = queueing_ = true;
    int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    controlling_ = queueing_ = false;
    if (rc == SQLITE_OK) return;
    if ((rc & 0xFF) != SQLITE_BUSY) throwSqliteError(db_, rc);
    Clock::time_point now = Clock::now();
    if (now >= deadline) throw SqlError(message(1222, {}, 0));
    if (cancelled_ && cancelled_()) throw SqlError(message(3617, {"The query was cancelled."}, 0));
    Clock::time_point until = std::min(deadline, now + kPoll);
    if (writers_)
      writers_->wait(until);
    else
      std::this_thread::sleep_until(until);
  }
}

void SqliteDb::commit() {
  control("COMMIT");
  if (writers_) writers_->released();
  if (onEnd) onEnd(true);
}

void SqliteDb::rollback() {
  ++ownChanges_;
  // SQLite may have rolled back on its own (an interrupted write does that).
  if (inTransaction()) control("ROLLBACK");
  if (writers_) writers_->released();
  if (onEnd) onEnd(false);
}

void SqliteDb::finishStatement(bool own) {
  if (own)
    commit();
  else
    control("RELEASE stmt");
}

void SqliteDb::undoStatement(bool own) {
  if (own || !inTransaction()) {
    // Either the statement's own transaction, or SQLite ended the enclosing one itself (an
    // interrupted or failed write can); the session sees that from inTransaction().
    rollback();
    return;
  }
  ++ownChanges_;
  control("ROLLBACK TO stmt");
  control("RELEASE stmt");
}

void SqliteDb::savepoint(const std::string& name) { control("SAVEPOINT " + quoteIdent(name)); }

void SqliteDb::rollbackTo(const std::string& name) {
  ++ownChanges_;
  control("ROLLBACK TO " + quoteIdent(name));
}

void SqliteDb::watchChanges(const std::vector<std::string>& tables) {
  if (watchingChanges_) return;
  auto count = [](sqlite3_context* ctx, int, sqlite3_value**) {
    ++static_cast<SqliteDb*>(sqlite3_user_data(ctx))->ownChanges_;
    sqlite3_result_null(ctx);
  };
  int rc = sqlite3_create_function(db_, "tsql_own_change", 0, SQLITE_UTF8, this, count, nullptr, nullptr);
  if (rc != SQLITE_OK) throwSqliteError(db_, rc);
  for (const std::string& table : tables) {
    std::string name = table;
    std::replace(name.begin(), name.end(), '.', '_');
    for (const char* change : {"INSERT", "UPDATE", "DELETE"}) {
      exec("CREATE TEMP TRIGGER IF NOT EXISTS " + quoteIdent("watch_" + name + "_" + change) + " AFTER " + change +
           " ON " + table + " BEGIN SELECT tsql_own_change(); END");
    }
  }
  watchingChanges_ = true;
}

int64_t SqliteDb::dataVersion(const char* schema) {
  Statement s(db_, std::string("PRAGMA ") + schema + ".data_version");
  return s.step() ? s.column(0).i : -1;
}

}  // namespace engine
