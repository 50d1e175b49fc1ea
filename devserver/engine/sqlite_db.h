// A thin RAII layer over the one SQLite connection: prepared statements, binding and reading
// Cells, and turning SQLite failures into SqlError (an error raised inside one of the engine's
// SQL functions comes back as itself, e.g. 245 or 8152).
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>
#include <type_traits>

#include "engine/conversion.h"

namespace engine {

class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql);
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
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

class SqliteDb {
 public:
  // `path` empty: in memory. Throws std::runtime_error when it cannot be opened.
  explicit SqliteDb(const std::string& path);
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;
  ~SqliteDb();

  void exec(const std::string& sql);  // statements without results or parameters

  // Runs `work` as one statement of the batch: whatever it changed is undone when it throws.
  // Nests, so a statement inside EXEC(...) is undone alone.
  template <class Work>
  auto atomically(Work&& work) -> decltype(work()) {
    exec("SAVEPOINT stmt");
    try {
      if constexpr (std::is_void_v<decltype(work())>) {
        work();
        exec("RELEASE stmt");
      } else {
        auto result = work();
        exec("RELEASE stmt");
        return result;
      }
    } catch (...) {
      exec("ROLLBACK TO stmt; RELEASE stmt");
      throw;
    }
  }
  sqlite3* handle() const { return db_; }
  int64_t changes() const { return sqlite3_changes64(db_); }

 private:
  sqlite3* db_ = nullptr;
};

// Turns the current SQLite error into the SqlError to report.
[[noreturn]] void throwSqliteError(sqlite3* db, int rc);

// Quotes a SQLite identifier that the engine generated itself.
std::string quoteIdent(const std::string& name);

}  // namespace engine
