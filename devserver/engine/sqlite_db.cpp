// SQLite connection and statements; see sqlite_db.h.

#include "engine/sqlite_db.h"

#include <stdexcept>

#include "engine/sql_error.h"
#include "engine/sql_functions.h"

namespace engine {

[[noreturn]] void throwSqliteError(sqlite3* db, int rc) {
  if (auto pending = takePendingError()) throw *pending;
  int extended = sqlite3_extended_errcode(db);
  std::string text = sqlite3_errmsg(db);
  if (extended == SQLITE_CONSTRAINT_NOTNULL) {
    // "NOT NULL constraint failed: t17.c3": the engine's names; the caller adds the user's.
    throw SqlError(message(515, {text}, 0));
  }
  if (rc == SQLITE_INTERRUPT) throw SqlError(message(3617, {"The query was cancelled."}, 0));
  // SQLite's own depth limits, reached by a statement the translator let through.
  if (text.find("Expression tree is too large") != std::string::npos ||
      text.find("parser stack overflow") != std::string::npos ||
      text.find("too many terms in compound SELECT") != std::string::npos) {
    throw SqlError(message(191, {}, 0));
  }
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

Statement::Statement(sqlite3* db, const std::string& sql) : db_(db) {
  int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr);
  if (rc != SQLITE_OK) throwSqliteError(db, rc);
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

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

SqliteDb::SqliteDb(const std::string& path) {
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
  int rc = sqlite3_open_v2(path.empty() ? ":memory:" : path.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw std::runtime_error("cannot open " + path + ": " + why);
  }
  sqlite3_extended_result_codes(db_, 1);
}

SqliteDb::~SqliteDb() { sqlite3_close(db_); }

void SqliteDb::exec(const std::string& sql) {
  char* err = nullptr;
  int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
  sqlite3_free(err);
  if (rc != SQLITE_OK) throwSqliteError(db_, rc);
}

}  // namespace engine
