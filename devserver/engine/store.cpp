// The store's files and connections; see store.h.

#include "engine/store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "engine/collation.h"
#include "engine/sql_functions.h"

namespace engine {
namespace {

std::string temporaryDirectory() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/acctcheck-devserver-XXXXXX";
  if (!::mkdtemp(pattern.data()))
    throw std::runtime_error("cannot create a temporary directory in " + pattern.substr(0, pattern.rfind('/')) +
                             ": " + std::strerror(errno));
  return pattern;
}

void removeDatabaseFiles(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) ::unlink((path + suffix).c_str());
}

}  // namespace

Store::Store(const std::string& dataPath) : dataPath_(dataPath), durable_(!dataPath.empty()) {
  tempDir_ = temporaryDirectory();
  tempdbPath_ = tempDir_ + "/tempdb";
  if (durable_) {
    // flock and SQLite's own (fcntl) locks do not meet; the descriptor stays open so that the
    // lock lasts, and is never used to write.
    lockFd_ = ::open(dataPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lockFd_ < 0) {
      std::string why = std::strerror(errno);
      ::rmdir(tempDir_.c_str());
      throw std::runtime_error("cannot open " + dataPath_ + ": " + why);
    }
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
      ::close(lockFd_);
      ::rmdir(tempDir_.c_str());
      throw std::runtime_error("the data file " + dataPath_ +
                               " is in use by another server; stop that one or give another --data file");
    }
  } else {
    dataPath_ = tempDir_ + "/databases";
  }
  auto first = std::make_unique<SqliteDb>(dataPath_, &writers_);
  first->exec("ATTACH DATABASE " + quoteIdent(tempdbPath_) + " AS tdb");
  // WAL is a property of the file: set once, every later connection finds it.
  first->exec("PRAGMA main.journal_mode=WAL; PRAGMA tdb.journal_mode=WAL");
}

Store::~Store() {
  removeDatabaseFiles(tempdbPath_);
  if (!durable_) removeDatabaseFiles(dataPath_);
  ::rmdir(tempDir_.c_str());
  if (lockFd_ >= 0) ::close(lockFd_);
}

std::unique_ptr<SqliteDb> Store::connect() {
  auto db = std::make_unique<SqliteDb>(dataPath_, &writers_);
  sqlite3* handle = db->handle();
  // SQLite's Bloom filters on automatic indexes hash the bytes of a key, so two strings that
  // the collation calls equal ('a' and 'A ') would miss each other in a join.
  constexpr int kBloomFilter = 0x00080000, kBloomPulldown = 0x00100000;
  sqlite3_test_control(SQLITE_TESTCTRL_OPTIMIZATIONS, handle, kBloomFilter | kBloomPulldown);
  registerCollation(handle);
  registerSqlFunctions(handle);
  db->exec("ATTACH DATABASE " + quoteIdent(tempdbPath_) + " AS tdb");
  // Reads go through the mapping rather than a read() per page, and each connection keeps
  // what it used. A commit in WAL mode survives the process (NORMAL); tempdb and a store
  // without --data need not survive anything.
  db->exec("PRAGMA main.mmap_size=1073741824; PRAGMA tdb.mmap_size=1073741824; PRAGMA cache_size=-16384;"
           "PRAGMA tdb.synchronous=OFF");
  db->exec(durable_ ? "PRAGMA main.synchronous=NORMAL" : "PRAGMA main.synchronous=OFF");
  if (!durable_) sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  return db;
}

}  // namespace engine
