// The store's files and connections; see store.h.

#include "engine/catalog/store.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "engine/values/collation.h"

namespace engine {
namespace {

constexpr const char* kTempPrefix = "acctcheck-devserver-";

void removeDatabaseFiles(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) ::unlink((path + suffix).c_str());
}

void removeStore(const std::string& dir) {
  removeDatabaseFiles(dir + "/tempdb");
  removeDatabaseFiles(dir + "/databases");
  ::rmdir(dir.c_str());
}

// The name temporaryDirectory() gives: the prefix, a process id, '-' and mkdtemp's six
// letters or digits. Anything else in TMPDIR is not ours. Returns the process id, or 0.
long storeOwnerPid(const std::string& name) {
  const std::size_t prefix = std::strlen(kTempPrefix);
  if (name.compare(0, prefix, kTempPrefix) != 0) return 0;
  std::size_t at = prefix, digits = 0;
  long pid = 0;
  while (at < name.size() && name[at] >= '0' && name[at] <= '9' && digits < 10) {
    pid = pid * 10 + (name[at++] - '0');
    ++digits;
  }
  constexpr std::size_t kRandomPart = 6;
  if (digits == 0 || pid <= 0 || at >= name.size() || name[at] != '-' || name.size() - at - 1 != kRandomPart) return 0;
  for (std::size_t i = at + 1; i < name.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return 0;
  return pid;
}

// A server killed with -9 leaves its temporary store behind; the directory's name holds the
// process id, so the next server removes those whose process is gone. TMPDIR is shared, so
// only what a server made is touched: a real directory (not a symlink), owned by this user
// and private to it, with the name it gives, and in it nothing but plain files removed by
// name relative to the directory itself, so a path swapped meanwhile leads nowhere.
void sweepDeadStores(const std::string& base) {
  DIR* d = ::opendir(base.c_str());
  if (!d) return;
  const int baseFd = ::dirfd(d);
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    long pid = storeOwnerPid(name);
    if (pid == 0 || pid == ::getpid()) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    struct stat st {};
    if (::fstatat(baseFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
      continue;
    int dirFd = ::openat(baseFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) continue;
    struct stat opened {};
    if (::fstat(dirFd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
      ::close(dirFd);
      continue;
    }
    for (const char* file : {"tempdb", "databases"})
      for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        std::string entry = std::string(file) + suffix;
        struct stat f {};
        if (::fstatat(dirFd, entry.c_str(), &f, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(f.st_mode) &&
            f.st_uid == ::geteuid())
          ::unlinkat(dirFd, entry.c_str(), 0);
      }
    ::close(dirFd);
    // Only empty once nothing else was in it.
    ::unlinkat(baseFd, name.c_str(), AT_REMOVEDIR);
  }
  ::closedir(d);
}

std::string temporaryDirectory() {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp && *tmp ? tmp : "/tmp";
  sweepDeadStores(base);
  std::string pattern = base + "/" + kTempPrefix + std::to_string(::getpid()) + "-XXXXXX";
  if (!::mkdtemp(pattern.data()))
    throw std::runtime_error("cannot create a temporary directory in " + base + ": " + std::strerror(errno));
  return pattern;
}

}  // namespace

Store::Store(const std::string& dataPath, RegisterFunctions registerFunctions)
    : dataPath_(dataPath), durable_(!dataPath.empty()), registerFunctions_(registerFunctions) {
  tempDir_ = temporaryDirectory();
  tempdbPath_ = tempDir_ + "/tempdb";
  if (durable_) {
    // flock and SQLite's own (fcntl) locks do not meet; the descriptor stays open so that the
    // lock lasts, and is never used to write.
    // The databases are the clients' data: only this user reads them. SQLite creates the
    // -wal and -shm files with the main file's mode.
    lockFd_ = ::open(dataPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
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
  keeper_ = std::make_unique<SqliteDb>(dataPath_, &writers_);
  keeper_->exec("ATTACH DATABASE " + quoteIdent(tempdbPath_) + " AS tdb");
  // WAL is a property of the file: set once, every later connection finds it.
  keeper_->exec("PRAGMA main.journal_mode=WAL; PRAGMA tdb.journal_mode=WAL");
  // Temporary files need no checkpoint when the last connection goes.
  if (!durable_) sqlite3_db_config(keeper_->handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

Store::~Store() {
  idle_.clear();
  keeper_.reset();
  removeStore(tempDir_);
  if (lockFd_ >= 0) ::close(lockFd_);
}

void Store::giveBack(std::unique_ptr<SqliteDb> db) {
  // Enough for the sessions that come and go together; the rest close.
  constexpr std::size_t kMaxIdle = 32;
  try {
    db->rollback();
  } catch (const std::exception&) {
    return;  // closing it rolls back whatever is left
  }
  db->beforeWrite = nullptr;
  db->onEnd = nullptr;
  db->unwatch();
  db->setLockTimeout(-1);
  std::lock_guard lock(idleMutex_);
  if (idle_.size() < kMaxIdle) idle_.push_back(std::move(db));
}

std::unique_ptr<SqliteDb> Store::connect() {
  {
    std::lock_guard lock(idleMutex_);
    if (!idle_.empty()) {
      auto db = std::move(idle_.back());
      idle_.pop_back();
      return db;
    }
  }
  auto db = std::make_unique<SqliteDb>(dataPath_, &writers_);
  sqlite3* handle = db->handle();
  sqlite3_test_control(SQLITE_TESTCTRL_OPTIMIZATIONS, handle, kDisabledOptimizations);
  registerCollation(handle);
  registerFunctions_(handle);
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
