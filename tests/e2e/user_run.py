#!/usr/bin/python3
"""A check run as a user would do it: the real acctcheck binary under Xvfb, driven by xdotool.

Starts the stand-in server with a fixture, types the server and the password into the login
window, types both account-set names into the check window, clicks the compare button, then
reads tempdb..temp with pytds and compares it with the lines the fixture must give. Screenshots
of both windows go to the build tree. Exits 77 (skipped) where Xvfb or xdotool is missing.
"""
import os
import secrets
import shutil
import subprocess
import sys
import time

import pytds

BUILD_BIN, SOURCE_DIR, OUT_DIR = sys.argv[1], sys.argv[2], sys.argv[3]
SKIP = 77

EXPECTED = sorted([
    "安装的版本为：P8-Vestra10.8，而您的帐套数据库的版本为：P8-Vestra10.6，请保证数据版本与环境版本一致。",
    "与正常的账套对比，问题账套在t_voucher表中字段名为：fnote的字段长度为1200而正常账套中此字段的长度为200",
    "与正常的账套对比，问题账套在t_voucher表中字段名为：fexplain的字段长度为1200而正常账套中此字段的长度为200",
])


def need(tool):
    if shutil.which(tool) is None:
        print(f"skipped: {tool} is not installed")
        sys.exit(SKIP)


def xdo(*args):
    return subprocess.run(["xdotool", *args], check=True, capture_output=True, text=True,
                          timeout=30).stdout.strip()


def wait_window(title, timeout=20):
    deadline = time.time() + timeout
    while time.time() < deadline:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title],
                               capture_output=True, text=True).stdout.split()
        if found:
            return found[0]
        time.sleep(0.2)
    raise SystemExit(f"window {title!r} did not appear")


def click(window, x, y):
    """Clicks at (x, y) pixels inside the window's client area."""
    xdo("mousemove", "--window", window, str(x), str(y))
    xdo("click", "1")


def type_text(text):
    xdo("type", "--delay", "20", text)


def screenshot(name):
    if shutil.which("import"):
        subprocess.run(["import", "-window", "root", os.path.join(OUT_DIR, name)], timeout=30)


def main():
    need("Xvfb")
    need("xdotool")
    os.makedirs(OUT_DIR, exist_ok=True)
    password = "e2e-" + secrets.token_hex(6)
    procs = []
    try:
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        procs.append(xvfb)
        display = ":" + xvfb.stdout.readline().strip()
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb")
        env.pop("MSSQL_SA_PASSWORD", None)

        server = subprocess.Popen(
            ["timeout", "120", os.path.join(BUILD_BIN, "acctcheck-devserver"), "--port", "0",
             "--load", os.path.join(SOURCE_DIR, "fixture.sql")],
            stdout=subprocess.PIPE, text=True, env=dict(os.environ, MSSQL_SA_PASSWORD=password))
        procs.append(server)
        line = server.stdout.readline().strip()
        assert line.startswith("listening on "), line
        port = int(line.rsplit(":", 1)[1])

        tool = subprocess.Popen(["timeout", "120", os.path.join(BUILD_BIN, "acctcheck")], env=env)
        procs.append(tool)
        os.environ["DISPLAY"] = display

        login = wait_window("连接SQL数据库")
        time.sleep(0.5)
        click(login, 256 + 70, 224 + 11)        # txtServerName
        xdo("key", "ctrl+a")
        type_text(f"127.0.0.1,{port}")
        click(login, 256 + 70, 290 + 11)        # txtPassword
        type_text(password)
        screenshot("e2e-login.png")
        xdo("key", "Return")

        check = wait_window("P8建立年度帐检测工具")
        time.sleep(0.5)
        click(check, 192 + 100, 128 + 10)       # comboYSdata's edit field
        type_text("E2E_Problem")
        click(check, 560 + 100, 120 + 10)       # comboDatabase's edit field
        type_text("E2E_Normal")
        click(check, 336 + 84, 160 + 16)        # cmdUpdate

        lines = None
        deadline = time.time() + 30
        while time.time() < deadline:
            time.sleep(0.5)
            try:
                with pytds.connect("127.0.0.1", port=port, user="SA", password=password,
                                   database="tempdb", autocommit=True, login_timeout=5) as conn:
                    with conn.cursor() as cur:
                        cur.execute("select sm from tempdb..temp")
                        lines = sorted(row[0] for row in cur.fetchall())
                if len(lines) >= len(EXPECTED):
                    break
            except pytds.tds_base.Error:
                pass
        time.sleep(1)
        screenshot("e2e-check.png")
        if tool.poll() is not None:
            raise SystemExit(f"the tool ended early with status {tool.returncode}")
        if lines != EXPECTED:
            print("expected:", *EXPECTED, sep="\n  ")
            print("got:", *(lines or []), sep="\n  ")
            return 1
        print("the user-style run gave the expected lines")
        return 0
    finally:
        for p in reversed(procs):
            p.terminate()
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                p.kill()


if __name__ == "__main__":
    sys.exit(main())
