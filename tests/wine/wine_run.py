#!/usr/bin/python3
"""acctcheck.exe under wine and Xvfb, driven by win_driver.exe through window messages.

Each case starts its own Xvfb (display picked by the server), the stand-in on a loopback port of
its own with a password of its own, and the exe; win_driver.exe types into the login window,
presses the buttons and prints what the windows show. The case checks those lines against what
the stand-in itself says (read with pytds), then stops everything it started, the prefix's wine
processes included.

    wine_run.py prefix|CASE WINDOWS_BIN WINE DEVSERVER OUT_DIR
    wine_run.py imports WINDOWS_BIN OBJDUMP
    wine_run.py screenshots WINDOWS_BIN WINE DEVSERVER OUT_DIR DOCS_DIR

`screenshots` (by hand, after `prefix`) writes login-windows.png, check-windows.png and
data-look-windows.png, the client areas of the windows after a check of the demo (and of its pair
of long values), into DOCS_DIR.

`prefix` makes the zh_CN.UTF-8 locale (in OUT_DIR: the machine need not have it generated) and
the wine prefix, with "宋体" and wine's Chinese default fonts mapped to the installed Chinese
font, AR PL UMing.
"""
import os
import re
import secrets
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

import pytds

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
TITLE = "建立年度帐检测工具"  # every box's caption (platform/error_policy.h)
HEADER = "有问题的记录 "
SUPPORT_URL = "http://support.example.com"
CHINESE_FONT = "AR PL UMing CN"
# DLLs that every Windows from 7 SP1 on has; COMDLG32 for the file dialog that saves CSV.
SYSTEM_DLLS = {"KERNEL32.DLL", "USER32.DLL", "GDI32.DLL", "COMCTL32.DLL", "COMDLG32.DLL",
               "ODBC32.DLL", "ADVAPI32.DLL", "SHELL32.DLL", "MSVCRT.DLL"}
DEMO = [os.path.join(ROOT, "demo", name)
        for name in ("01_kvsystem.sql", "02_accounts.sql", "03_scripted_account.sql")]
CHECK_FIXTURES = [os.path.join(ROOT, "tests", "gui_check", "fixtures", name)
                  for name in ("kvsystem.sql", "account_sets.sql")]


def fail(message):
    raise SystemExit("FAILED: " + message)


class Wine:
    def __init__(self, windows_bin, wine, out_dir):
        self.windows_bin, self.wine, self.out_dir = windows_bin, wine, out_dir
        self.prefix = os.path.join(out_dir, "wineprefix")
        self.locales = os.path.join(out_dir, "locale")
        self.server = os.path.join(os.path.dirname(os.path.realpath(wine)), "wineserver")
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=", LOCPATH=self.locales,
                        LANG="zh_CN.UTF-8", DISPLAY="")
        for name in ("LC_ALL", "LC_CTYPE", "LC_MESSAGES", "LANGUAGE", "MSSQL_SA_PASSWORD"):
            self.env.pop(name, None)

    def run(self, *args, timeout=120):
        return subprocess.run([self.wine, *args], env=self.env, capture_output=True, timeout=timeout)

    def make_prefix(self):
        os.makedirs(self.locales, exist_ok=True)
        subprocess.run(["localedef", "-i", "zh_CN", "-f", "UTF-8",
                        os.path.join(self.locales, "zh_CN.UTF-8")], check=True, timeout=120,
                       capture_output=True)
        shutil.rmtree(self.prefix, ignore_errors=True)
        self.run("cmd", "/c", "exit", "0", timeout=240)
        fonts = r"HKLM\Software\Microsoft\Windows NT\CurrentVersion"
        # The windows' own font, and the faces wine's zh-CN defaults name for the dialog font.
        for face in ("宋体", "SimSun", "NSimSun"):
            self.reg_add(fonts + r"\FontSubstitutes", face, "REG_SZ", CHINESE_FONT)
        for face in ("Tahoma", "MS Shell Dlg", "MS Shell Dlg 2", "Microsoft Sans Serif"):
            self.reg_add(fonts + r"\FontLink\SystemLink", face, "REG_MULTI_SZ",
                         "uming.ttc," + CHINESE_FONT)
        self.stop()
        with open(os.path.join(self.prefix, "system.reg"), encoding="utf-8", errors="replace") as f:
            if '"\\x5b8b\\x4f53"="%s"' % CHINESE_FONT not in f.read():
                fail("the prefix's registry does not map 宋体 to " + CHINESE_FONT)
        with open(os.path.join(self.prefix, "user.reg"), encoding="utf-8", errors="replace") as f:
            if '"LocaleName"="zh-CN"' not in f.read():
                fail("the prefix's locale is not zh-CN")

    def reg_add(self, key, name, kind, value):
        done = self.run("reg", "add", key, "/v", name, "/t", kind, "/d", value, "/f")
        if done.returncode != 0:
            fail(f"reg add {key} {name}: {done.stdout!r} {done.stderr!r}")

    def stop(self):
        """Ends the prefix's wine processes (all of them started by this case) and waits."""
        subprocess.run([self.server, "-k"], env=self.env, timeout=30, capture_output=True)
        subprocess.run([self.server, "-w"], env=self.env, timeout=30, capture_output=True)


class StandIn:
    """The stand-in on a loopback port of its own, loaded with `scripts`."""

    def __init__(self, devserver, scripts, flags=()):
        self.password = "wine-" + secrets.token_hex(6)
        loads = [a for s in scripts for a in ("--load", s)]
        self.proc = subprocess.Popen(
            ["timeout", "200", devserver, "--listen", "127.0.0.1", "--port", "0", *loads, *flags],
            stdout=subprocess.PIPE, text=True, env=dict(os.environ, MSSQL_SA_PASSWORD=self.password))
        line = self.proc.stdout.readline().strip()
        while line.startswith("browser on "):
            line = self.proc.stdout.readline().strip()
        if not line.startswith("listening on "):
            fail("the stand-in did not start: " + line)
        self.port = int(line.rsplit(":", 1)[1])

    def query(self, sql, database="master"):
        with pytds.connect("127.0.0.1", port=self.port, user="SA", password=self.password,
                           database=database, autocommit=True, login_timeout=10) as conn:
            with conn.cursor() as cur:
                cur.execute(sql)
                return [row[0] for row in cur.fetchall()]

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


class ListingRelay:
    """A TCP relay in front of the stand-in that turns the login window's listing into one that
    finds no database: the client's batch naming sysdatabases names an empty table instead (same
    length, so no packet length changes). The stand-in runs without TLS for it. A real server always lists master; this reaches the
    exe's empty-listing message through the whole path without a hook in the program."""

    FROM = "sysdatabases".encode("utf-16-le")
    TO = "emptydbnames".encode("utf-16-le")

    def __init__(self, target_port):
        self.target = target_port
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(8)
        self.listener.settimeout(0.5)
        self.port = self.listener.getsockname()[1]
        self.running = True
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while self.running:
            try:
                client, _ = self.listener.accept()
            except OSError:
                continue
            server = socket.create_connection(("127.0.0.1", self.target), timeout=30)
            threading.Thread(target=self.client_to_server, args=(client, server), daemon=True).start()
            threading.Thread(target=self.pipe, args=(server, client), daemon=True).start()

    @staticmethod
    def read_exactly(sock, n):
        data = b""
        while len(data) < n:
            chunk = sock.recv(n - len(data))
            if not chunk:
                return None
            data += chunk
        return data

    def client_to_server(self, client, server):
        # Whole TDS packets (8-byte header, length at bytes 2-3, big-endian), so that the name
        # is never split between two reads.
        try:
            while True:
                header = self.read_exactly(client, 8)
                if header is None:
                    break
                body = self.read_exactly(client, int.from_bytes(header[2:4], "big") - 8)
                if body is None:
                    break
                if header[0] == 0x01:  # SQL batch
                    body = body.replace(self.FROM, self.TO)
                server.sendall(header + body)
        except OSError:
            pass
        finally:
            server.close()

    @staticmethod
    def pipe(source, sink):
        try:
            while (data := source.recv(65536)):
                sink.sendall(data)
        except OSError:
            pass
        finally:
            sink.close()

    def stop(self):
        self.running = False
        self.listener.close()


class Session:
    """Xvfb, the stand-in and the exe under wine, stopped on exit."""

    def __init__(self, wine, devserver, scripts, exe_dir=None, flags=()):
        self.wine = wine
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24",
                                      "-nolisten", "tcp"],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.env = dict(wine.env, DISPLAY=":" + self.xvfb.stdout.readline().strip())
        self.standin = StandIn(devserver, scripts, flags)
        self.relay = None
        exe = os.path.join(exe_dir or wine.windows_bin, "acctcheck.exe")
        self.exe = subprocess.Popen([wine.wine, exe], env=self.env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.exe.poll() is None:
            self.exe.kill()
            self.exe.wait()
        self.wine.stop()
        if self.relay:
            self.relay.stop()
        self.standin.stop()
        self.xvfb.terminate()
        self.xvfb.wait(timeout=10)

    def server(self):
        return f"127.0.0.1,{self.relay.port if self.relay else self.standin.port}"

    def drive(self, *args):
        """win_driver's lines, the program's own texts as they were shown."""
        done = subprocess.run([self.wine.wine, os.path.join(self.wine.windows_bin, "win_driver.exe"),
                               *args], env=self.env, capture_output=True, timeout=150)
        lines = done.stdout.decode("utf-8", "replace").replace("\r\n", "\n").splitlines()
        if done.returncode != 0:
            fail(f"win_driver ended with {done.returncode}: {lines}")
        return lines

    def expect_exit(self, seconds=30):
        try:
            self.exe.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            fail(f"acctcheck.exe did not end within {seconds} s")


def check_lines(got, expected, what):
    if got != expected:
        print("expected:", *expected, sep="\n  ")
        print("got:", *got, sep="\n  ")
        fail(what)


def box_of(lines):
    boxes = [line.split("|", 2) for line in lines if line.startswith("box|")]
    if len(boxes) != 1:
        fail(f"expected one message box, got {lines}")
    return boxes[0][1], boxes[0][2]


def list_entries(lines, name):
    return [line.split("|", 1)[1] for line in lines if line.startswith(name + "|")]


# The cases. Each gets the prefix and the stand-in's path and says what it checked.

def wrong_password(wine, devserver):
    with Session(wine, devserver, DEMO) as s:
        lines = s.drive("login", s.server(), s.standin.password + "-wrong")
        caption, text = box_of(lines)
        # The failure convention's run-time error box with the provider's message.
        if (caption != TITLE or not text.startswith("实时错误 '-2147217843 (80040e4d)':\\n")
                or "Login failed for user 'SA'" not in text):
            fail(f"the error box reads {caption!r} / {text!r}")
        s.expect_exit()
        return f"error box {text!r}, then the program ended"


def no_databases(wine, devserver):
    empty = os.path.join(wine.out_dir, "no_databases.sql")
    with open(empty, "w", encoding="utf-8") as f:
        f.write("use master\ncreate table emptydbnames (name varchar(128))\nGO\n")
    # In the clear: after its handshake, TLS would carry the login outside TDS packets.
    with Session(wine, devserver, [empty], flags=["--no-encryption"]) as s:
        s.relay = ListingRelay(s.standin.port)
        lines = s.drive("login", s.server(), "  " + s.standin.password + " ")
        caption, text = box_of(lines)
        if (caption, text) != (TITLE, "没有符合的账套数据库，请检查"):
            fail(f"the message box reads {caption!r} / {text!r}")
        # The login window again, its texts unchanged, blanks and all.
        shown = [line for line in lines if line.startswith("login shown|")]
        if shown != [f"login shown|{s.server()}|  {s.standin.password} "]:
            fail(f"after the message: {shown}")
        s.expect_exit()
        return "the message, the login window again unchanged, Cancel ended the program"


def listing(wine, devserver):
    with Session(wine, devserver, DEMO) as s:
        lines = s.drive("login", s.server(), s.standin.password)
        names = s.standin.query("select name from sysdatabases order by name")
        if "login hidden 1" not in lines:
            fail(f"the login window stayed: {lines}")
        for combo in ("comboDatabase", "comboYSdata"):
            if f"{combo} count {len(names)} text ''" not in lines:
                fail(f"{combo}: {lines}")
            check_lines(list_entries(lines, combo), names, combo + " holds the listing in order")
        s.expect_exit()
        return f"both lists hold the {len(names)} databases in order, no text shown"


def check_case(scripts, problem, normal, expect):
    def case(wine, devserver):
        with Session(wine, devserver, scripts) as s:
            lines = s.drive("check", s.server(), s.standin.password, problem, normal)
            if f"header|{HEADER}" not in lines:
                fail(f"no header row: {lines}")
            rows = [line.split("|", 1)[1] for line in lines if line.startswith("row|")]
            table = ["" if v is None else v for v in s.standin.query("select sm from tempdb..temp")]
            expect(rows, table)
            s.expect_exit()
            return f"header {HEADER!r} and {len(rows)} rows as the result table holds them"
    return case


def grid_is_table(rows, table):
    check_lines(rows, table, "the grid shows the result table, in the server's order")
    if not any(r.startswith("安装的版本为：") for r in rows) or not any("字段长度为" in r for r in rows):
        fail("the demo's check gives a version line and column lines")


def one_empty_row(rows, table):
    check_lines(table, [], "the result table is empty")
    check_lines(rows, [""], "an empty result shows one empty row")


def null_line(rows, table):
    check_lines(rows, table, "the grid shows the result table")
    if "" not in rows or len(rows) < 2:
        fail("a NULL line shows as an empty row among the others")


def support_link(wine, devserver):
    # The program starts "explorer <address>" through CreateProcess, which looks in the
    # program's own folder first: a copy of the exe beside a probe named explorer.exe.
    folder = tempfile.mkdtemp(prefix="link-", dir=wine.out_dir)
    shutil.copy(os.path.join(wine.windows_bin, "acctcheck.exe"), folder)
    shutil.copy(os.path.join(wine.windows_bin, "show_probe.exe"), os.path.join(folder, "explorer.exe"))
    report = os.path.join(folder, "started.txt")
    wine.env["SHOW_PROBE_OUT"] = "Z:" + report.replace("/", "\\")
    try:
        with Session(wine, devserver, DEMO, exe_dir=folder) as s:
            lines = s.drive("link", s.server(), s.standin.password)
            if f"clicked|{SUPPORT_URL}" not in lines:
                fail(f"no support link: {lines}")
            deadline = time.time() + 30
            while not os.path.exists(report) and time.time() < deadline:
                time.sleep(0.2)
            if not os.path.exists(report):
                fail("the support link started nothing")
            with open(report, encoding="utf-8") as f:
                started = f.read().splitlines()
            # Shown minimized and active (show-window value 2), the address its one argument.
            check_lines(started, ["1 2", SUPPORT_URL], "explorer <address>, shown minimized")
            s.expect_exit()
            return "explorer " + SUPPORT_URL + ", shown minimized (2)"
    finally:
        wine.env.pop("SHOW_PROBE_OUT", None)
        shutil.rmtree(folder, ignore_errors=True)


# The demo pair of long values as 超长数据明细 shows it: every longer column of the pair, checked.
LOOK_HEADER = "表名|字段名|问题账套长度|正常账套长度|超长行数|最长数据长度|示例"
LOOK_ROWS = [
    "t_account|fname|100|80|0||",
    "t_balance|famount|decimal(22,4)|decimal(18,2)|2|17|fid=1：12345678901234567.0000；fid=2：12.3450",
    "t_customer|fname|200|80|1|82|fcode=C001：北北北北北北北北北北北北北北北北北北北北",
    "t_note|fnote|50|20|1|30|nnnnnnnnnnnnnnnnnnnn",
    "t_stock|fqty|bigint|int|1|10|fid=1：3000000000",
    "t_stock|fdate|datetime|smalldatetime|无法判断||",
    "t_voucher|fexplanation|300|255|2|280|fid=3：摘摘摘摘摘摘摘摘摘摘摘摘摘摘摘摘摘摘摘摘；fid=2：aaaaaaaaaaaaaaaaaaaa",
    "t]o'p; 表 x|c]'; 列 y|40|10|1|16|k]ey=7：超过十个字节的值",
]


def data_look(wine, devserver):
    scripts = DEMO + [os.path.join(ROOT, "demo", "04_long_values.sql")]
    with Session(wine, devserver, scripts) as s:
        csv = os.path.join(wine.out_dir, "data_look.csv")
        if os.path.exists(csv):
            os.remove(csv)
        lines = s.drive("datalook", s.server(), s.standin.password, "AIS20240102", "AIS20240101",
                        "Z:" + csv.replace("/", "\\"))
        if "look title|超长数据明细" not in lines:
            fail(f"no 超长数据明细 from the grid's menu: {lines}")
        if "look label|检查完毕：8 个字段。" not in lines:
            fail(f"the progress line: {[l for l in lines if l.startswith('look label|')]}")
        # Once the run has ended: 取消 greyed, the time-out field and the other buttons ready.
        controls = [line for line in lines if line.startswith(("look button|", "look field|"))]
        check_lines(sorted(controls), sorted(["look button|取消|0", "look button|重新检查|1",
                                              "look button|另存为 CSV…|1", "look field|60|1"]),
                    "the buttons and the time-out field after the run")
        if f"look header|{LOOK_HEADER}" not in lines:
            fail(f"the fixed header: {lines}")
        rows = [line.split("|", 1)[1] for line in lines if line.startswith("look row|")]
        check_lines(rows, LOOK_ROWS, "the longer columns' data, as the demo pair holds it")
        # 全选 then 复制: the header and every row, tab-separated, empty cells at the end left out.
        at = next((i for i, line in enumerate(lines) if line.startswith("clip|")), None)
        if at is None:
            fail(f"nothing copied: {lines}")
        clip = [lines[at][len("clip|"):]] + lines[at + 1:]
        check_lines(clip[:len(LOOK_ROWS) + 1], [r.replace("|", "\t").rstrip("\t") for r in [LOOK_HEADER] + LOOK_ROWS],
                    "全选 and 复制 put the header and the rows on the clipboard")
        # 另存为 CSV… through the file dialog: UTF-8 with a byte-order mark, CRLF, the header first.
        # The program writes beside the file and renames: once it is there, it is whole.
        deadline = time.time() + 30
        while "saved" in lines and not os.path.exists(csv) and time.time() < deadline:
            time.sleep(0.2)
        if "saved" not in lines or not os.path.exists(csv):
            fail(f"no CSV saved: {lines[-5:]}")
        with open(csv, "rb") as f:
            data = f.read()
        if not data.startswith(b"\xef\xbb\xbf" + ",".join(LOOK_HEADER.split("|")).encode() + b"\r\n"):
            fail(f"the CSV starts {data[:80]!r}")
        if data.count(b"\r\n") != len(LOOK_ROWS) + 1 or "t_voucher,fexplanation,300,255,2,280" not in data.decode():
            fail(f"the CSV: {data.decode(errors='replace')!r}")
        s.expect_exit()
        return f"查看超长数据… opened 超长数据明细: {len(rows)} columns as the demo pair holds them, copied, saved as CSV"


def screenshots(wine, devserver, docs):
    def grab(title, name):
        found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", title],
                               env=s.env, capture_output=True, text=True, timeout=60).stdout.split()
        if not found:
            fail(f"no window {title!r}")
        time.sleep(1)  # painted
        subprocess.run(["import", "-window", found[0], os.path.join(docs, name)], env=s.env,
                       check=True, timeout=60)

    with Session(wine, devserver, DEMO) as s:
        grab("连接SQL数据库", "login-windows.png")
        s.drive("show", s.server(), s.standin.password, "AIS20260101", "AIS20250101")
        grab("P8建立年度帐检测工具", "check-windows.png")
    with Session(wine, devserver, DEMO + [os.path.join(ROOT, "demo", "04_long_values.sql")]) as s:
        s.drive("showlook", s.server(), s.standin.password, "AIS20240102", "AIS20240101")
        grab("超长数据明细", "data-look-windows.png")
    return "screenshots in " + docs


CASES = {
    "wrong_password": wrong_password,
    "no_databases": no_databases,
    "listing": listing,
    "check_demo": check_case(DEMO, "AIS20260101", "AIS20250101", grid_is_table),
    "empty_result": check_case(CHECK_FIXTURES, "NoVersion", "NoVersion", one_empty_row),
    "null_line": check_case(CHECK_FIXTURES, "UnknownVersion", "NormalSet", null_line),
    "support_link": support_link,
    "data_look": data_look,
}


def imports(windows_bin, objdump):
    exe = os.path.join(windows_bin, "acctcheck.exe")
    if not os.path.exists(exe):
        fail(exe + " is missing: build the Windows tree first (scripts/test does)")
    out = subprocess.run([objdump, "-p", exe], check=True, capture_output=True, text=True).stdout
    dlls = sorted(set(name.upper() for name in re.findall(r"DLL Name: (\S+)", out)))
    others = [d for d in dlls if d not in SYSTEM_DLLS]
    if others or not dlls:
        fail(f"acctcheck.exe imports {dlls}; not system DLLs: {others}")
    print(f"acctcheck.exe, {os.path.getsize(exe)} bytes, imports {', '.join(dlls)}")


def main():
    if sys.argv[1] == "imports":
        imports(sys.argv[2], sys.argv[3])
        return 0
    what, windows_bin, wine_path, devserver, out_dir = sys.argv[1:6]
    for tool in ("Xvfb", "localedef"):
        if shutil.which(tool) is None:
            fail(tool + " is not installed (scripts/setup installs it)")
    for name in ("acctcheck.exe", "win_driver.exe", "show_probe.exe"):
        if not os.path.exists(os.path.join(windows_bin, name)):
            fail(f"{name} is missing in {windows_bin}: build the Windows tree first (scripts/test does)")
    os.makedirs(out_dir, exist_ok=True)
    wine = Wine(windows_bin, wine_path, out_dir)
    if what == "prefix":
        wine.make_prefix()
        print("wine prefix made, locale zh-CN, 宋体 mapped to " + CHINESE_FONT)
        return 0
    if what == "screenshots":
        print(screenshots(wine, devserver, sys.argv[6]))
        return 0
    print(CASES[what](wine, devserver))
    return 0


if __name__ == "__main__":
    sys.exit(main())
