// Test helper that starts the stand-in on a loopback port of its choosing and stops it
// with the test; see devserver_process.h.

#include "devserver_process.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace testsupport {

std::string DevServerProcess::binaryPath() {
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  // Test binaries live in build/bin (or below build/); the server always in build/bin.
  for (auto dir = self.parent_path(); dir.has_parent_path() && dir != dir.root_path();
       dir = dir.parent_path()) {
    auto candidate = dir / "acctcheck-devserver";
    if (std::filesystem::exists(candidate)) return candidate.string();
    candidate = dir / "bin" / "acctcheck-devserver";
    if (std::filesystem::exists(candidate)) return candidate.string();
  }
  throw std::runtime_error("acctcheck-devserver not found near " + self.string());
}

std::string testsSourceDir() { return ACCTCHECK_TESTS_DIR; }

DevServerProcess::DevServerProcess(const std::string& password,
                                   const std::vector<std::string>& loadScripts,
                                   const std::vector<std::string>& extraArgs) {
  std::vector<std::string> args = {binaryPath(), "--listen", "127.0.0.1", "--port", "0"};
  for (const auto& s : loadScripts) {
    args.push_back("--load");
    args.push_back(s);
  }
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());

  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    setenv("MSSQL_SA_PASSWORD", password.c_str(), 1);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  pid_ = pid;
  close(out[1]);

  // Read stdout until the "listening on ADDR:PORT" line (or the child exits).
  std::string line;
  char c;
  FILE* f = fdopen(out[0], "r");
  while (f && (c = static_cast<char>(fgetc(f))) != EOF) {
    if (c == '\n') {
      if (line.rfind("listening on ", 0) == 0) break;
      if (line.rfind("browser on ", 0) == 0) browserPort_ = std::atoi(line.c_str() + line.rfind(':') + 1);
      line.clear();
    } else {
      line += c;
    }
  }
  auto colon = line.rfind(':');
  if (line.rfind("listening on ", 0) != 0 || colon == std::string::npos) {
    if (f) fclose(f);
    stop();
    throw std::runtime_error("acctcheck-devserver did not start");
  }
  port_ = std::atoi(line.c_str() + colon + 1);
  // Keep draining stdout so a chatty server never blocks on a full pipe.
  std::thread([f] {
    char buf[4096];
    while (fread(buf, 1, sizeof buf, f) > 0) {
    }
    fclose(f);
  }).detach();
}

DevServerProcess::~DevServerProcess() { stop(); }

std::string DevServerProcess::dataSource() const { return "127.0.0.1," + std::to_string(port_); }

void DevServerProcess::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    int status;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace testsupport
