// What every connection of one server shares: the engine, the SA password, the name it
// reports in messages, whether to log batches, its encryption, the version it poses as, and
// the limits on each client.
#pragma once

#include <atomic>
#include <string>

#include "engine/engine.h"
#include "server/options.h"
#include "server/server_version.h"
#include "tds/prelogin.h"
#include "server/tls_context.h"

namespace devserver {

struct ServerContext {
  engine::Instance& instance;
  std::string saPassword;
  std::string serverName;   // ServerName of ERROR/INFO tokens
  bool verbose = false;
  tds::ServerEncryption encryption = tds::ServerEncryption::NotSupported;
  const TlsContext* tls = nullptr;  // set unless encryption is NotSupported
  ServerVersion version = defaultServerVersion();
  Limits limits;
  std::atomic<bool> stopping{false};  // set once the server stops: every session ends
};

// One line to stderr, written at once so lines of different connections do not mix.
void logLine(const std::string& line);

}  // namespace devserver
