// The files under every session's SQLite connection, and opening one connection over them.
//
// The databases live in the --data file, or without one in a temporary file; tempdb lives in a
// temporary file of its own, attached to every connection as "tdb", so all sessions share it
// and it is empty at every start. Both are in WAL mode: readers read a snapshot and never wait
// for the writer, and writers queue for the single writer (WriterQueue). A --data file is
// locked (flock) for as long as the store lives, so a second server on it refuses to start.
// The temporary files go when the store does, or, after a kill -9, with the next store's start.
// The catalog's tables are catalog.h's.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/catalog/sqlite_db.h"

namespace engine {

class Store {
 public:
  // The SQL functions the translated statements call, registered on every new connection;
  // they come from the translation above, which the store does not know.
  using RegisterFunctions = void (*)(sqlite3* db);

  // Throws std::runtime_error saying why (the file is in use, cannot be created, ...).
  Store(const std::string& dataPath, RegisterFunctions registerFunctions);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // A connection for a new session: tempdb attached, the engine's collation and SQL functions
  // registered. One a finished session gave back comes first, its schema already read (with
  // thousands of tables that is most of what a new connection costs).
  std::unique_ptr<SqliteDb> connect();
  // Takes back a finished session's connection, rolled back and as connect() gives it.
  void giveBack(std::unique_ptr<SqliteDb> db);

 private:
  std::string dataPath_;
  std::string tempDir_;
  std::string tempdbPath_;
  bool durable_;
  RegisterFunctions registerFunctions_;
  int lockFd_ = -1;
  WriterQueue writers_;
  // Held open for the store's life: the files, the WAL and its index stay as they are between
  // sessions, and a live store's directory is never taken for a dead one's.
  std::unique_ptr<SqliteDb> keeper_;
  std::mutex idleMutex_;
  std::vector<std::unique_ptr<SqliteDb>> idle_;
};

}  // namespace engine
