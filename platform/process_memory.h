// Keeping the password out of core files and away from other users' debuggers.
//
// The login state holds the SA password for the whole run, as later connections need it; a core
// dump or a ptrace by another process would otherwise expose it. Qt-free. Left out: locking
// pages against swap, which would need privileges an ordinary desktop user lacks.
#pragma once

namespace platform {

// On Linux marks the process not dumpable: the kernel writes no core for it, and processes of
// other users (and of the same user without ptrace rights) cannot attach or read its memory.
// Elsewhere it does nothing. Call first thing in main, before any secret is read.
void protectProcessMemory();

}  // namespace platform
