#!/usr/bin/python3
"""The logged-in tool leaves no core file holding the password.

With the core size limit raised, a dumpable control process that aborts must leave a core in
the working directory (else this machine writes cores elsewhere, and the test is skipped). The
real tool is then started in the same directory, logged in under Xvfb, and sent SIGABRT: it must
end by that signal and leave no core, or none that holds the password as UTF-8 or UTF-16.
"""
import glob
import os
import resource
import signal
import subprocess
import sys
import tempfile

from desktop import SKIP, Desktop, need

BUILD_BIN, SOURCE_DIR, OUT_DIR = sys.argv[1], sys.argv[2], sys.argv[3]


def raise_core_limit():
    _, hard = resource.getrlimit(resource.RLIMIT_CORE)
    resource.setrlimit(resource.RLIMIT_CORE, (hard, hard))


def cores(directory):
    return glob.glob(os.path.join(directory, "core*"))


def main():
    need("Xvfb", "xdotool")
    with tempfile.TemporaryDirectory() as cwd:
        subprocess.run(["/usr/bin/python3", "-c", "import os; os.abort()"], cwd=cwd,
                       preexec_fn=raise_core_limit, stderr=subprocess.DEVNULL)
        if not cores(cwd):
            with open("/proc/sys/kernel/core_pattern") as f:
                pattern = f.read().strip()
            print(f"skipped: an aborting process leaves no core in its directory here "
                  f"(core limit {resource.getrlimit(resource.RLIMIT_CORE)}, pattern {pattern!r})")
            return SKIP
        for core in cores(cwd):
            os.remove(core)

        with Desktop(BUILD_BIN, os.path.join(SOURCE_DIR, "fixture.sql"), OUT_DIR, tool_cwd=cwd,
                     tool_preexec=raise_core_limit) as d:
            d.log_in()
            d.tool.send_signal(signal.SIGABRT)
            status = d.tool.wait(timeout=30)
            password = d.password
        if status != -signal.SIGABRT:
            print(f"the tool ended with status {status}, not by SIGABRT")
            return 1
        found = cores(cwd)
        for core in found:
            with open(core, "rb") as f:
                data = f.read()
            for encoding in ("utf-8", "utf-16-le"):
                if password.encode(encoding) in data:
                    print(f"{os.path.basename(core)} holds the password as {encoding}")
                    return 1
        print("cores written:", len(found), "- none holds the password")
        return 0


if __name__ == "__main__":
    sys.exit(main())
