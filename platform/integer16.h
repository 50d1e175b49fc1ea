// The classic run-time's Integer: 16-bit signed, where stepping past 32767 is run-time error 6.
#pragma once

#include <cstdint>
#include <limits>

#include "platform/run_time_error.h"

namespace platform {

inline void incrementInteger(std::int16_t& value) {
  if (value == std::numeric_limits<std::int16_t>::max()) throw RunTimeError(kErrOverflow, "溢出");
  ++value;
}

}  // namespace platform
