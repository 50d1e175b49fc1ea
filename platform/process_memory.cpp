// The process's dump and ptrace protection; see process_memory.h.
#include "platform/process_memory.h"

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace platform {

void protectProcessMemory() {
#ifdef __linux__
  // Best effort: a kernel that refuses leaves the process as it was, which is no reason to stop.
  (void)prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

}  // namespace platform
