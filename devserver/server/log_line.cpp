// Writes the server's log lines to stderr, whole, one at a time whatever thread they come
// from. No levels, no files: the caller decides what is worth a line.

#include <cstdio>
#include <mutex>
#include <string>

#include "server/server_context.h"

namespace devserver {

void logLine(const std::string& line) {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace devserver
