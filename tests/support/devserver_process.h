// Starts the stand-in server for a test: loopback, a port it picks, stopped with the test.
//
// The child gets SIGTERM when this object goes away and SIGKILL if the test process dies first
// (PR_SET_PDEATHSIG), so no server outlives its test.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

class DevServerProcess {
 public:
  // `password` becomes MSSQL_SA_PASSWORD; `loadScripts` are passed as --load, in order.
  explicit DevServerProcess(const std::string& password,
                            const std::vector<std::string>& loadScripts = {},
                            const std::vector<std::string>& extraArgs = {});
  ~DevServerProcess();
  DevServerProcess(const DevServerProcess&) = delete;
  DevServerProcess& operator=(const DevServerProcess&) = delete;

  int port() const { return port_; }
  // The UDP port of its SQL Server Browser answers (--instance); 0 without.
  int browserPort() const { return browserPort_; }
  // "127.0.0.1,PORT": the server name as the tool's users type it.
  std::string dataSource() const;
  // Stops the server now (SIGTERM, then waits). Idempotent.
  void stop();
  bool running() const { return pid_ > 0; }
  // The server's process id, for a look at its /proc entry; -1 once stopped.
  int pid() const { return pid_; }

  // build/bin/acctcheck-devserver, found from this test binary's own directory.
  static std::string binaryPath();

 private:
  int pid_ = -1;
  int port_ = 0;
  int browserPort_ = 0;
};

// The repository's tests/ folder (for fixtures), from the build's configure step.
std::string testsSourceDir();

}  // namespace testsupport
