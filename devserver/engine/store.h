// The files under every session's SQLite connection, and opening one connection over them.
//
// The databases live in the --data file, or without one in a temporary file; tempdb lives in a
// temporary file of its own, attached to every connection as "tdb", so all sessions share it
// and it is empty at every start. Both are in WAL mode: readers read a snapshot and never wait
// for the writer, and writers queue for the single writer (WriterQueue). A --data file is
// locked (flock) for as long as the store lives, so a second server on it refuses to start.
// The temporary files go when the store does. The catalog's tables are catalog.h's.
#pragma once

#include <memory>
#include <string>

#include "engine/sqlite_db.h"

namespace engine {

class Store {
 public:
  // Throws std::runtime_error saying why (the file is in use, cannot be created, ...).
  explicit Store(const std::string& dataPath);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // A new connection: tempdb attached, the engine's collation and SQL functions registered.
  std::unique_ptr<SqliteDb> connect();

 private:
  std::string dataPath_;
  std::string tempDir_;
  std::string tempdbPath_;
  bool durable_;
  int lockFd_ = -1;
  WriterQueue writers_;
};

}  // namespace engine
