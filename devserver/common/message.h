// One server message (error or information) as the engine raises it and the wire sends it.
// The table of SQL Server's numbers and texts is the engine's (engine/errors.h).
#pragma once

#include <string>

namespace wire {

struct Message {
  int number = 0;
  int state = 1;
  int severity = 16;    // TDS "class"
  std::string text;     // UTF-8
  int line = 1;         // 1-based line in the batch; 0 = not applicable
  std::string procName; // "" outside procedures
};

}  // namespace wire
