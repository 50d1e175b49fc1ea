// What every connection of one server shares: the engine, the SA password, the name it
// reports in messages, and whether to log batches.
#pragma once

#include <string>

#include "engine/engine.h"

namespace devserver {

struct ServerContext {
  engine::Instance& instance;
  std::string saPassword;
  std::string serverName;   // ServerName of ERROR/INFO tokens
  bool verbose = false;
};

// One line to stderr, written at once so lines of different connections do not mix.
void logLine(const std::string& line);

}  // namespace devserver
