// Opening an address with the desktop's own program (`xdg-open`), never through a shell, so no
// character of the address can become a command. Windows has its own start
// (program_start_windows.cpp).
//
// The opener is started detached: an intermediate child starts it and ends at once, so the
// opener is nobody's child here and leaves no zombie, and the intermediate child's status says
// whether the start worked.
#include "platform/program_start.h"

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/run_time_error.h"

extern char** environ;

namespace platform {

void openAddress(const std::string& address) {
  std::string program = "xdg-open";
  std::string argument = address;
  char* argv[] = {program.data(), argument.data(), nullptr};
  const pid_t middle = fork();
  if (middle == 0) {
    pid_t opener = 0;
    const int failed = posix_spawnp(&opener, argv[0], nullptr, nullptr, argv, environ);
    _exit(failed == 0 ? 0 : 1);
  }
  int status = 0;
  bool started = middle > 0;
  if (started) {
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    started = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  if (!started) throw RunTimeError(kErrFileNotFound, "文件未找到");
}

}  // namespace platform
