#!/usr/bin/python3
"""The logged-in tool leaves no core file holding the password.

With the core size limit raised, a dumpable control process that aborts must leave a core where
the kernel's core_pattern puts it: a path (relative to the working directory or absolute), or
systemd-coredump's store. Only where cores go to another program, or nowhere, is the test
skipped. The real tool is then started, logged in under Xvfb, and sent SIGABRT: it must end by
that signal and leave no core, or none that holds the password as UTF-8 or UTF-16.
"""
import glob
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from desktop import SKIP, Desktop, need

BUILD_BIN, SOURCE_DIR, OUT_DIR = sys.argv[1], sys.argv[2], sys.argv[3]


def raise_core_limit():
    _, hard = resource.getrlimit(resource.RLIMIT_CORE)
    resource.setrlimit(resource.RLIMIT_CORE, (hard, hard))


def read(path):
    with open(path) as f:
        return f.read().strip()


def cores(cwd, pid, out_dir):
    """The cores that process `pid` (started in `cwd`) left, as paths; None where this machine
    hands cores to a program this test cannot ask."""
    pattern = read("/proc/sys/kernel/core_pattern")
    if pattern.startswith("|"):
        if "systemd-coredump" not in pattern or not shutil.which("coredumpctl"):
            return None
        path = os.path.join(out_dir, f"core.{pid}")
        # The store may take a moment to hold it.
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            if subprocess.run(["coredumpctl", "dump", "--output", path, str(pid)], capture_output=True).returncode == 0:
                return [path]
            time.sleep(0.2)
        return []
    # %p is the process id; any other specifier (time, name, host...) matches anything.
    expanded = re.sub(r"%(.)", lambda m: {"p": str(pid), "P": str(pid), "%": "%"}.get(m.group(1), "*"), pattern)
    if "%p" not in pattern and read("/proc/sys/kernel/core_uses_pid") == "1":
        expanded += f".{pid}"
    return glob.glob(os.path.join(cwd, expanded))


def main():
    need("Xvfb", "xdotool")
    with tempfile.TemporaryDirectory() as cwd:
        control = subprocess.Popen(["/usr/bin/python3", "-c", "import os; os.abort()"], cwd=cwd,
                                   preexec_fn=raise_core_limit, stderr=subprocess.DEVNULL)
        control.wait()
        found = cores(cwd, control.pid, cwd)
        if not found:
            print(f"skipped: an aborting process leaves no core that this test can find here "
                  f"(core limit {resource.getrlimit(resource.RLIMIT_CORE)}, "
                  f"pattern {read('/proc/sys/kernel/core_pattern')!r})")
            return SKIP
        for core in found:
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
        found = cores(cwd, d.tool.pid, cwd) or []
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
