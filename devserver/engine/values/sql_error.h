// The exception that carries a server error from where it is found to the statement loop,
// which reports its messages and goes on with the next statement or ends the batch.
#pragma once

#include <exception>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/values/errors.h"

namespace engine {

struct SqlError : std::exception {
  std::vector<Message> messages;  // in the order they go to the client: the error, then INFOs
  bool reported = false;          // already sent by an inner batch (EXEC) on its way out
  bool endsBatch = false;         // ends the batch, not only its statement (once decided)
  bool thrown = false;            // raised by THROW: ends the batch unless a CATCH takes it
  bool procedureClosed = false;   // its procedure's DONEPROC went out: no further DONE for it
  bool sendNow = false;           // RAISERROR WITH NOWAIT: to the client as soon as reported

  explicit SqlError(Message m) { messages.push_back(std::move(m)); }
  const char* what() const noexcept override { return messages.front().text.c_str(); }
};

// Throws message `number` with its arguments; `line` 0 lets the statement's line fill in.
[[noreturn]] inline void fail(int number, std::initializer_list<std::string_view> args = {},
                              int line = 0) {
  throw SqlError(message(number, args, line));
}

}  // namespace engine
