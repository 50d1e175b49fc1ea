// What the sessions of one instance share: the SQLite connection, the catalog, the lock that
// serialises batches, and the list of live sessions (DROP DATABASE refuses a database in use).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/catalog.h"
#include "engine/sqlite_db.h"

namespace engine {

struct SessionState {
  int spid = 0;
  int64_t dbid = kMasterId;
  std::string dbName = "master";
  bool nocount = false;
  int64_t rowCount = 0;  // @@ROWCOUNT
  uint64_t writeCount = 0;
};

struct ServerState {
  std::unique_ptr<SqliteDb> db;
  std::unique_ptr<Catalog> catalog;
  std::mutex mutex;                     // held for the whole of a batch
  std::vector<SessionState*> sessions;  // guarded by `mutex`
  int nextSpid = 51;
};

}  // namespace engine
