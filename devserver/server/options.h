// The command line of acctcheck-devserver.
#pragma once

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

namespace devserver {

// What one client may take of the server, each with its flag.
struct Limits {
  int maxConnections = 512;            // --max-connections; more are refused with error 17809
  int loginTimeoutSeconds = 10;        // --login-timeout: PRELOGIN to the end of LOGIN7
  std::size_t maxLoginBytes = 64 * 1024;  // --max-login-bytes: one message before the login
  int sendTimeoutSeconds = 60;         // --send-timeout: a client that reads nothing that long goes
  // --idle-transaction-timeout: a session that sends nothing that long while its transaction
  // is open is ended and the transaction rolled back; 0 = never, as in SQL Server.
  int idleTransactionTimeoutSeconds = 0;
  // --max-statement-memory: what one statement's text, tree and string results may take;
  // past it the statement fails with error 701 and the session goes on.
  std::size_t statementMemoryBytes = std::size_t{256} << 20;
  // --max-prepared-memory: what one session's prepared statements may hold; past it
  // sp_prepare fails with error 701.
  std::size_t preparedMemoryBytes = std::size_t{64} << 20;
};

struct Options {
  std::string listen = "127.0.0.1";
  int port = 1433;                     // 0: the system picks a free port
  std::string dataFile;                // "" = a temporary store
  std::vector<std::string> loadScripts;
  bool verbose = false;
  bool help = false;
  bool forceEncryption = false;        // --force-encryption
  bool noEncryption = false;           // --no-encryption
  std::string tlsCert;                 // PEM; "" = a self-signed certificate made at start
  std::string tlsKey;
  std::string instance;                // "" = the default instance, no Browser answer
  int browserPort = 1434;              // UDP, on the listen address
  std::string serverVersion = "2019";
  Limits limits;
};

// Accepts `--flag value` and `--flag=value`. Returns the error text for a bad command line.
std::variant<Options, std::string> parseOptions(const std::vector<std::string>& args);
extern const char* const kUsage;

}  // namespace devserver
