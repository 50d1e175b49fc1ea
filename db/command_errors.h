// The two ways a running command can be stopped short, as kinds of the run-time error.
//
// A caller that runs statements of its own (with a time-out, or with a Cancel from another
// thread) needs to tell them from a failing statement; everyone else catches them as the
// plain run-time error they also are, with the same number and text.
#pragma once

#include "platform/run_time_error.h"

namespace db {

class CommandInterrupted : public platform::RunTimeError {
 public:
  enum class Reason { TimedOut, Cancelled };
  CommandInterrupted(Reason reason, const platform::RunTimeError& error)
      : platform::RunTimeError(error), reason_(reason) {}
  Reason reason() const { return reason_; }

 private:
  Reason reason_;
};

}  // namespace db
