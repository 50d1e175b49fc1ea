// Output of a --load script: errors (and with --verbose every message) to stderr; see
// script_sink.h. Result rows are dropped.

#include "server/script_sink.h"

#include "server/server_context.h"

namespace devserver {

void ScriptSink::message(const engine::Message& m) {
  // Informational messages (PRINT, "Changed database context") only when asked for.
  if (m.severity <= 10) {
    if (verbose_) logLine(script_ + ": " + m.text);
    return;
  }
  logLine(script_ + ": Msg " + std::to_string(m.number) + ", Level " + std::to_string(m.severity) + ", State " +
          std::to_string(m.state) + ", Line " + std::to_string(m.line) + "\n" + m.text);
}

}  // namespace devserver
