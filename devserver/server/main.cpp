// acctcheck-devserver: a stand-in SQL Server on SQLite that real TDS clients can log in to.
//
// Reads the command line and MSSQL_SA_PASSWORD, opens the engine, runs the --load scripts, sets
// up TLS, then serves connections until SIGINT or SIGTERM. The process is kept out of core
// dumps and ptrace from the start: its memory holds the SA password and the clients' data.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <unistd.h>

#include "server/browser.h"
#include "server/connection.h"
#include "engine/engine.h"
#include "server/listener.h"
#include "server/options.h"
#include "server/script_sink.h"
#include "server/script_text.h"
#include "server/server_context.h"
#include "server/tls_context.h"

namespace {

int stopPipe[2] = {-1, -1};

void onStopSignal(int) {
  char c = 1;
  // Nothing else is safe in a signal handler; the accept loop sees the byte.
  [[maybe_unused]] ssize_t n = ::write(stopPipe[1], &c, 1);
}

std::string hostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  return name;
}

void reportError(const std::exception& e) { std::cerr << "acctcheck-devserver: " << e.what() << "\n"; }

// SIGPIPE ignored, every descriptor the system allows, and SIGINT and SIGTERM written to the
// stop pipe. False when the pipe cannot be made.
bool prepareProcess() {
  ::signal(SIGPIPE, SIG_IGN);
  // Each session holds its socket and four SQLite files open: take every descriptor the
  // system allows rather than the login shell's default soft limit.
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  if (::pipe2(stopPipe, O_CLOEXEC) != 0) {
    std::perror("acctcheck-devserver: pipe");
    return false;
  }
  struct sigaction sa {};
  sa.sa_handler = onStopSignal;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
  return true;
}

std::unique_ptr<engine::Instance> openEngine(const devserver::Options& options) {
  try {
    const devserver::ServerVersion version = *devserver::findServerVersion(options.serverVersion);
    return engine::Instance::open(options.dataFile, {version.versionLine, version.maxTypes},
                                  {options.limits.statementMemoryBytes});
  } catch (const std::exception& e) {
    reportError(e);
    return nullptr;
  }
}

// Runs the --load scripts in order; false at the first that cannot be read or fails.
bool loadScripts(const devserver::Options& options, engine::Instance& instance) {
  for (const auto& script : options.loadScripts) {
    std::ifstream in(script, std::ios::binary);
    if (!in) {
      std::cerr << "acctcheck-devserver: cannot read script " << script << "\n";
      return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    devserver::ScriptSink sink(script, options.verbose);
    if (!instance.runScript(devserver::scriptText(text.str()), sink)) {
      std::cerr << "acctcheck-devserver: script " << script << " failed\n";
      return false;
    }
  }
  return true;
}

std::unique_ptr<devserver::Listener> openListener(const devserver::Options& options) {
  try {
    return std::make_unique<devserver::Listener>(options.listen, options.port);
  } catch (const std::exception& e) {
    reportError(e);
    return nullptr;
  }
}

// Sets up the TLS the options ask for into `context`; `tls` owns it. False when the
// certificate cannot be made or read.
bool setUpTls(const devserver::Options& options, devserver::ServerContext& context,
              std::unique_ptr<devserver::TlsContext>& tls) {
  if (options.noEncryption) return true;
  try {
    tls = options.tlsCert.empty() ? devserver::TlsContext::selfSigned()
                                  : devserver::TlsContext::fromFiles(options.tlsCert, options.tlsKey);
  } catch (const std::exception& e) {
    reportError(e);
    return false;
  }
  context.tls = tls.get();
  context.encryption = options.forceEncryption ? tds::ServerEncryption::Forced : tds::ServerEncryption::Offered;
  return true;
}

// With --instance, answers the Browser's lookups into `browser`. False when its port cannot
// be bound.
bool openBrowser(const devserver::Options& options, const devserver::ServerContext& context, int port,
                 std::unique_ptr<devserver::Browser>& browser) {
  if (options.instance.empty()) return true;
  try {
    browser = std::make_unique<devserver::Browser>(
        options.listen, options.browserPort,
        devserver::BrowserInstance{context.serverName, options.instance, context.version.build(), port});
  } catch (const std::exception& e) {
    reportError(e);
    return false;
  }
  std::printf("browser on %s\n", browser->boundAddress().c_str());
  return true;
}

// Serves connections until SIGINT or SIGTERM. Returns the exit code, or ends the process
// itself when a session did not stop in time.
int serveUntilStopped(devserver::Listener& listener, const devserver::Options& options,
                      devserver::ServerContext& context) {
  bool allEnded = listener.run(stopPipe[0], options.limits.maxConnections, context.stopping,
                               [&context](int fd, bool refuse) {
                                 devserver::Connection connection(fd, context, refuse);
                                 connection.run();
                               });
  if (!allEnded) {
    // A statement that did not stop in time still runs on its thread, so nothing it uses may
    // be destroyed: end here. What a session left uncommitted is not in the store (SQLite
    // drops it when the file is opened next); a temporary store is swept at the next start.
    devserver::logLine("stopped while sessions were still running; their open transactions are rolled back");
    std::fflush(stdout);
    std::_Exit(0);
  }
  if (options.verbose) devserver::logLine("stopped");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything reads the password. Best effort, as in the tool: a kernel that refuses
  // leaves the process as it was.
  (void)::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  auto parsed = devserver::parseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (auto* error = std::get_if<std::string>(&parsed)) {
    std::cerr << "acctcheck-devserver: " << *error << "\n" << devserver::kUsage;
    return 2;
  }
  const auto& options = std::get<devserver::Options>(parsed);
  if (options.help) {
    std::cout << devserver::kUsage;
    return 0;
  }
  const char* password = std::getenv("MSSQL_SA_PASSWORD");
  if (!password || !*password) {
    std::cerr << "acctcheck-devserver: the environment variable MSSQL_SA_PASSWORD is not set; "
                 "set it to the password the SA login should accept.\n";
    return 2;
  }
  if (!prepareProcess()) return 1;
  std::unique_ptr<engine::Instance> instance = openEngine(options);
  if (!instance || !loadScripts(options, *instance)) return 1;
  std::unique_ptr<devserver::Listener> listener = openListener(options);
  if (!listener) return 1;

  devserver::ServerContext context{.instance = *instance, .saPassword = password, .serverName = hostName(),
                                     .verbose = options.verbose, .limits = options.limits};
  context.version = *devserver::findServerVersion(options.serverVersion);
  std::unique_ptr<devserver::TlsContext> tls;
  std::unique_ptr<devserver::Browser> browser;
  if (!setUpTls(options, context, tls) || !openBrowser(options, context, listener->port(), browser)) return 1;
  std::printf("listening on %s\n", listener->boundAddress().c_str());
  std::fflush(stdout);
  return serveUntilStopped(*listener, options, context);
}
