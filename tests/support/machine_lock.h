// Test helper: a lock held across processes on this machine, for what ctest's RESOURCE_LOCK
// cannot cover: other test runs at the same time (other build trees) that need the same fixed
// port, UDP 1434. An flock on a file in /tmp, released with the object or the process.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

namespace testsupport {

class MachineLock {
 public:
  // Waits until the lock named `name` is free. The Python tests take the same file.
  explicit MachineLock(const std::string& name) : fd_(::open(("/tmp/acctcheck-" + name + ".lock").c_str(),
                                                               O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~MachineLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  MachineLock(const MachineLock&) = delete;
  MachineLock& operator=(const MachineLock&) = delete;

 private:
  int fd_;
};

}  // namespace testsupport
