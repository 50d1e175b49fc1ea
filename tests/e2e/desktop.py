"""The real acctcheck binary on a private X server, for the end-to-end tests.

Starts Xvfb (1280x1024, display picked by the server itself), the stand-in server on a port of
its own with a fixture, and the tool; drives the windows with xdotool and reads the X server's
view of them with xwininfo and xprop. Exits 77 (skipped) where a needed program is missing.
Leaves out any window manager: the windows are placed exactly where the tool asks.
"""
import os
import secrets
import shutil
import subprocess
import sys
import time

SKIP = 77
SCREEN = (1280, 1024)
LOGIN_TITLE = "连接SQL数据库"
CHECK_TITLE = "P8建立年度帐检测工具"


def need(*tools):
    for tool in tools:
        if shutil.which(tool) is None:
            print(f"skipped: {tool} is not installed")
            sys.exit(SKIP)


def xdo(*args):
    return subprocess.run(["xdotool", *args], check=True, capture_output=True, text=True,
                          timeout=30).stdout.strip()


class Desktop:
    """Xvfb, the stand-in server loaded with `fixture`, and the tool, stopped on exit."""

    def __init__(self, bin_dir, fixture, out_dir, tool_cwd=None, tool_preexec=None, wrapper=(),
                 server_args=(), instance=None):
        """`wrapper` is a command that the stand-in and the tool are started through (a clean
        root); `bin_dir` and `fixture` are then paths as seen inside it. `server_args` go to the
        stand-in; with `instance` the user types 127.0.0.1\\INSTANCE (the stand-in then needs
        --instance among `server_args`)."""
        need("Xvfb", "xdotool", "xwininfo", "xprop", "import")
        os.makedirs(out_dir, exist_ok=True)
        self.out_dir = out_dir
        self.password = "e2e-" + secrets.token_hex(6)
        self.procs = []
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "%dx%dx24" % SCREEN,
                                 "-nolisten", "tcp"],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.procs.append(xvfb)
        self.display = ":" + xvfb.stdout.readline().strip()
        os.environ["DISPLAY"] = self.display

        server = subprocess.Popen(
            ["timeout", "120", *wrapper, os.path.join(bin_dir, "acctcheck-devserver"), "--port", "0",
             "--load", fixture, *server_args],
            stdout=subprocess.PIPE, text=True, env=dict(os.environ, MSSQL_SA_PASSWORD=self.password))
        self.procs.append(server)
        line = server.stdout.readline().strip()
        while line.startswith("browser on "):
            line = server.stdout.readline().strip()
        assert line.startswith("listening on "), line
        self.instance = instance
        self.port = int(line.rsplit(":", 1)[1])

        env = dict(os.environ, DISPLAY=self.display, QT_QPA_PLATFORM="xcb")
        env.pop("MSSQL_SA_PASSWORD", None)
        # Started directly, not under timeout(1), so that signals reach the tool itself.
        self.tool = subprocess.Popen([*wrapper, os.path.join(bin_dir, "acctcheck")], env=env, cwd=tool_cwd,
                                     preexec_fn=tool_preexec)
        self.procs.append(self.tool)
        self.deadline = time.time() + 120

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()

    def wait_window(self, title, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.tool.poll() is not None:
                raise SystemExit(f"the tool ended with status {self.tool.returncode}")
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title],
                                   capture_output=True, text=True).stdout.split()
            if found:
                self.wait_settled(found[0], deadline)
                return found[0]
            time.sleep(0.2)
        raise SystemExit(f"window {title!r} did not appear")

    def wait_settled(self, window, deadline):
        """Until two looks at the window's picture, a tenth of a second apart, are the same and
        not of one colour: the tool has painted it after mapping it and is done changing it, so
        clicks and keys reach its widgets and a screenshot shows what it shows."""
        last = None
        while time.time() < deadline:
            if self.tool.poll() is not None:
                raise SystemExit(f"the tool ended with status {self.tool.returncode}")
            picture = subprocess.run(["import", "-window", window, "rgb:-"], capture_output=True,
                                     timeout=30).stdout
            if picture and picture == last and len(set(picture[::61])) > 1:
                return
            last = picture
            time.sleep(0.1)
        raise SystemExit(f"window {window} never settled")

    def click(self, window, x, y):
        """Clicks at (x, y) pixels inside the window's client area."""
        xdo("mousemove", "--window", window, str(x), str(y))
        xdo("click", "1")

    def type_text(self, text):
        xdo("type", "--delay", "20", text)

    def log_in(self):
        """Types the server and the password into the login window and presses Enter; returns
        the check window."""
        login = self.wait_window(LOGIN_TITLE)
        self.click(login, 256 + 70, 224 + 11)        # txtServerName
        xdo("key", "ctrl+a")
        self.type_text(f"127.0.0.1\\{self.instance}" if self.instance else f"127.0.0.1,{self.port}")
        self.click(login, 256 + 70, 290 + 11)        # txtPassword
        self.type_text(self.password)
        self.screenshot("e2e-login.png")
        xdo("key", "Return")
        return self.wait_window(CHECK_TITLE)

    def screenshot(self, name):
        if shutil.which("import"):
            subprocess.run(["import", "-window", "root", os.path.join(self.out_dir, name)], timeout=30)


def client_rect(window):
    """(x, y, width, height) of the window's client area on the screen."""
    info = subprocess.run(["xwininfo", "-id", window], check=True, capture_output=True,
                          text=True).stdout
    value = {k.strip(): v.strip() for k, _, v in (line.partition(":") for line in info.splitlines())}
    return (int(value["Absolute upper-left X"]), int(value["Absolute upper-left Y"]),
            int(value["Width"]), int(value["Height"]))


def window_property(window, name):
    """The property's value as xprop prints it after "=", or None when the window has none."""
    out = subprocess.run(["xprop", "-id", window, name], check=True, capture_output=True,
                         text=True).stdout.strip()
    return out.split("=", 1)[1].strip() if "=" in out else None
