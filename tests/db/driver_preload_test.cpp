// Loading the driver ahead of the first connection: the driver's library is mapped afterwards,
// no socket is left open, and a driver that does not exist is no error (the first Open reports
// it). Each case runs in a process of its own, so the library is not mapped before.
#include "db/driver_preload.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace db {
namespace {

bool Mapped(const std::string& library) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find(library) != std::string::npos) return true;
  return false;
}

int OpenSockets() {
  int count = 0;
  DIR* fds = opendir("/proc/self/fd");
  while (dirent* entry = readdir(fds)) {
    char target[64] = {};
    const std::string path = std::string("/proc/self/fd/") + entry->d_name;
    if (readlink(path.c_str(), target, sizeof target - 1) > 0 &&
        std::string(target).rfind("socket:", 0) == 0)
      ++count;
  }
  closedir(fds);
  return count;
}

TEST(DriverPreload, LoadsTheDriverWithoutConnecting) {
  unsetenv("ACCTCHECK_ODBC_DRIVER");
  ASSERT_FALSE(Mapped("libtdsodbc"));
  const int sockets = OpenSockets();
  PreloadDriver();
  EXPECT_TRUE(Mapped("libtdsodbc"));
  EXPECT_EQ(OpenSockets(), sockets);
}

TEST(DriverPreload, MissingDriverIsNoError) {
  setenv("ACCTCHECK_ODBC_DRIVER", "No Such Driver", 1);
  PreloadDriver();
  EXPECT_FALSE(Mapped("libtdsodbc"));
  unsetenv("ACCTCHECK_ODBC_DRIVER");
}

}  // namespace
}  // namespace db
