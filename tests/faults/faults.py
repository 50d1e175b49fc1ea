#!/usr/bin/python3
"""Check runs while the server fails under them, driven through fault_driver.

    faults.py DRIVER DEVSERVER FIXTURES CASE

Each case starts the stand-in server, snapshots every account-set database through pytds
(catalog and rows), breaks the server around or during check runs, and requires that every
copy of the tool either shows the complete result or reports the provider's error in the box
and ends with status 1: never a crash (death by a signal), never a hang. Afterwards the server
(restarted on its data file where it was killed) must still hold exactly the snapshot.

Cases: server_stops_term, server_stops_kill, server_frozen_before_compare (the server goes or
freezes between login and compare),
killed_during_run, frozen_during_run (the server dies or freezes while the comparison runs),
four_copies (four tools check the same pair on one server at once).
"""
import ctypes
import os
import queue
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time

import pytds

DRIVER, DEVSERVER, FIXTURES, CASE = sys.argv[1:5]
PASSWORD = "Fault-Pa55"
PROGRAM_TITLE = "建立年度帐检测工具"
# Every process started here is bounded twice: by `timeout`, and by the parent-death signal
# should this script itself be killed.
SERVER_LIMIT_S = 85
DRIVER_LIMIT_S = 80

HEADER = "有问题的记录 "
SMALL_LINES = sorted([
    "安装的版本为：P8-Vestra10.6，而您的帐套数据库的版本为：Vestra10.3plus1，请保证数据版本与环境版本一致。",
    "与正常的账套对比，问题账套在t_voucher表中字段名为：fnote的字段长度为1200而正常账套中此字段的长度为200",
    "与正常的账套对比，问题账套在t_voucher表中字段名为：fexplain的字段长度为1200而正常账套中此字段的长度为200",
    "与正常的账套对比，问题账套在t_item表中字段名为：fname的字段长度为300而正常账套中此字段的长度为80",
])
# The large pair: enough tables that the comparison batch is still running when the server is
# broken right after it arrives.
BIG_TABLES = 1000
BIG_COLUMNS = 25

_libc = ctypes.CDLL(None, use_errno=True)
PR_SET_PDEATHSIG = 1


def die_with_parent(sig):
    return lambda: _libc.prctl(PR_SET_PDEATHSIG, int(sig))


def fail(message):
    raise SystemExit("FAIL: " + message)


class Lines:
    """Reads a pipe on a thread so the writer never blocks; keeps every line with its time."""

    def __init__(self, pipe):
        self.queue = queue.Queue()
        self.all = []
        thread = threading.Thread(target=self._read, args=(pipe,), daemon=True)
        thread.start()

    def _read(self, pipe):
        for raw in iter(pipe.readline, b""):
            line = raw.decode("utf-8", "replace").rstrip("\n")
            self.all.append(line)
            self.queue.put((time.monotonic(), line))
        self.queue.put((time.monotonic(), None))

    def next(self, deadline):
        """The next (time, line); line None at the end of the stream."""
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            raise TimeoutError
        try:
            return self.queue.get(timeout=remaining)
        except queue.Empty:
            raise TimeoutError from None


class Server:
    def __init__(self, loads=(), data=None, verbose=False, extra=()):
        args = ["timeout", str(SERVER_LIMIT_S), DEVSERVER, "--listen", "127.0.0.1", "--port", "0", *extra]
        if data:
            args += ["--data", data]
        for script in loads:
            args += ["--load", script]
        if verbose:
            args.append("--verbose")
        self.proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     env=dict(os.environ, MSSQL_SA_PASSWORD=PASSWORD),
                                     preexec_fn=die_with_parent(signal.SIGTERM))
        self.out = Lines(self.proc.stdout)
        self.log = Lines(self.proc.stderr)
        deadline = time.monotonic() + 60
        while True:
            try:
                _, line = self.out.next(deadline)
            except TimeoutError:
                fail("the server did not start within 60 s")
            if line is None:
                fail("the server ended before listening: " + "\n".join(self.log.all))
            if line.startswith("listening on "):
                self.port = int(line.rsplit(":", 1)[1])
                break
        # The server itself, not the `timeout` around it, takes the signals.
        with open(f"/proc/{self.proc.pid}/task/{self.proc.pid}/children") as f:
            self.pid = int(f.read().split()[0])

    @property
    def name(self):
        return f"127.0.0.1,{self.port}"

    def signal(self, sig):
        os.kill(self.pid, sig)

    def wait_log(self, pattern, seconds):
        deadline = time.monotonic() + seconds
        while True:
            try:
                at, line = self.log.next(deadline)
            except TimeoutError:
                fail(f"the server never logged {pattern!r}")
            if line is None:
                fail(f"the server ended before logging {pattern!r}")
            if re.search(pattern, line):
                return at

    def wait_exit(self, seconds):
        try:
            self.proc.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            fail(f"the server did not end within {seconds} s")

    def stop(self):
        if self.proc.poll() is None:
            try:
                os.kill(self.pid, signal.SIGCONT)
                os.kill(self.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.kill(self.pid, signal.SIGKILL)
                self.proc.wait()


class Driver:
    """One copy of the tool: logs in, then compares on command."""

    def __init__(self, server_name, command_timeout=None):
        args = ["timeout", "-s", "KILL", str(DRIVER_LIMIT_S), DRIVER, server_name, PASSWORD]
        if command_timeout is not None:
            args.append(str(command_timeout))
        self.proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE,
                                     env=dict(os.environ, QT_QPA_PLATFORM="offscreen"),
                                     preexec_fn=die_with_parent(signal.SIGKILL))
        self.out = Lines(self.proc.stdout)
        self.err = Lines(self.proc.stderr)

    def send(self, command):
        self.proc.stdin.write((command + "\n").encode())
        self.proc.stdin.flush()

    def expect(self, wanted, seconds):
        deadline = time.monotonic() + seconds
        while True:
            try:
                at, line = self.out.next(deadline)
            except TimeoutError:
                fail(f"no {wanted!r} from the tool within {seconds} s")
            if line is None:
                fail(f"the tool ended before {wanted!r}: status {self.finish(10)}\n" +
                     "\n".join(self.out.all + self.err.all))
            if line == wanted:
                return at

    def result(self, seconds):
        """After "pressing compare": ("grid", rows, time) or ("box", (caption, text), time)."""
        deadline = time.monotonic() + seconds
        try:
            at, line = self.out.next(deadline)
            if line is not None and line.startswith("grid "):
                rows = [self.out.next(deadline)[1] for _ in range(int(line[5:]))]
                if self.out.next(deadline)[1] != "end of grid":
                    fail("the grid's lines are cut short")
                return "grid", rows, at
            if line == "error box":
                caption = self.out.next(deadline)[1]
                text = []
                while (part := self.out.next(deadline)[1]) not in ("end of box", None):
                    text.append(part)
                return "box", (caption, "\n".join(text)), at
        except TimeoutError:
            fail(f"the check run neither ended nor failed within {seconds} s (a hang)")
        fail(f"unexpected output {line!r}; status {self.finish(10)}")

    def finish(self, seconds):
        try:
            status = self.proc.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            fail(f"the tool did not end within {seconds} s")
        if status < 0:
            fail(f"the tool crashed: killed by signal {-status}\n" + "\n".join(self.err.all))
        if status in (124, 128 + signal.SIGKILL):
            fail("the tool hung until its outer time limit")
        return status

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def check_box(box, seconds):
    """The box of a failed run: the program's caption, an error number, the provider's text."""
    caption, text = box
    if caption != PROGRAM_TITLE:
        fail(f"error box caption {caption!r}")
    m = re.match(r"实时错误 '-?\d+( \([0-9a-f]{8}\))?':\n\n(.+)", text, re.S)
    if not m or not m.group(2).strip():
        fail(f"error box text without the provider's message: {text!r}")
    if m.group(2).startswith("ODBC 调用失败"):
        fail(f"the driver gave no reason: {text!r}")
    print(f"  box after {seconds:.2f} s: {m.group(2)!r}")


def check_grid(rows, expected):
    if not rows or rows[0] != HEADER:
        fail(f"grid without its header row: {rows[:2]!r}")
    if sorted(rows[1:]) != expected:
        missing = sorted(set(expected) - set(rows[1:]))
        extra = sorted(set(rows[1:]) - set(expected))
        fail(f"grid of {len(rows) - 1} lines, expected {len(expected)}; "
             f"missing {missing[:3]!r}, extra {extra[:3]!r}")


def check_pair_alone(server_name, what):
    """One copy of the tool logs in, checks the small pair, shows its complete grid and quits."""
    alone = Driver(server_name)
    try:
        alone.expect("logged in", 30)
        alone.send("compare FaultProblem FaultNormal")
        alone.send("quit")
        alone.expect("pressing compare", 10)
        kind, value, _ = alone.result(60)
        if kind != "grid":
            fail(f"{what} failed: {value!r}")
        check_grid(value, SMALL_LINES)
        if alone.finish(30) != 0:
            fail(f"{what} did not end normally")
    finally:
        alone.kill()


def bracketed(name):
    return "[" + name.replace("]", "]]") + "]"


def snapshot(port):
    """Every database but tempdb: its user tables, their columns, and all their rows."""
    lines = []
    with pytds.connect("127.0.0.1", port=port, user="SA", password=PASSWORD, database="master",
                       autocommit=True, login_timeout=10, timeout=60) as conn:
        with conn.cursor() as cur:
            cur.execute("select name from master..sysdatabases")
            databases = sorted(row[0] for row in cur.fetchall() if row[0] != "tempdb")
            for database in databases:
                db = bracketed(database)
                lines.append(f"database {database}")
                cur.execute(f"select o.name, o.xtype, c.name, c.xtype, c.length, c.colid from {db}..sysobjects o "
                            f"inner join {db}..syscolumns c on o.id=c.id where o.xtype='U'")
                columns = cur.fetchall()
                lines += [f"{database} column {row!r}" for row in columns]
                for table in sorted({row[0] for row in columns}):
                    cur.execute(f"select * from {db}..{bracketed(table)}")
                    lines += [f"{database} row {table} {row!r}" for row in cur.fetchall()]
    return sorted(lines)


def require_same(before, after):
    if before != after:
        gone = [l for l in before if l not in set(after)]
        new = [l for l in after if l not in set(before)]
        fail(f"the account sets changed: {len(gone)} lines gone (e.g. {gone[:3]!r}), "
             f"{len(new)} new (e.g. {new[:3]!r})")
    print(f"  snapshot unchanged: {len(before)} lines")


def can_log_in(port):
    with pytds.connect("127.0.0.1", port=port, user="SA", password=PASSWORD, autocommit=True,
                       login_timeout=30, timeout=60) as conn:
        with conn.cursor() as cur:
            cur.execute("select 41 + 1")
            return cur.fetchone()[0] == 42


def write_big_pair(path):
    """Two account sets of BIG_TABLES tables; in each problem table one column is longer."""
    parts = []
    for database in ("FaultBigNormal", "FaultBigProblem"):
        problem = database.endswith("Problem")
        parts.append(f"create database {database}\nGO\nuse {database}\n"
                     "create table accinformation (ccaption varchar(50), cvalue varchar(100))\n"
                     "insert into accinformation values ('版本标志', '8.21905')")
        for t in range(BIG_TABLES):
            columns = ", ".join(
                f"c{c:02d} varchar({150 if problem and c == t % BIG_COLUMNS else 100})"
                for c in range(BIG_COLUMNS))
            parts.append(f"create table t{t:04d} ({columns})")
        parts.append("insert into t0000 (c00, c01) values ('keep', 'me')\nGO")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(parts) + "\n")
    version = "安装的版本为：P8-Vestra10.6，而您的帐套数据库的版本为：P8-Vestra10.6，请保证数据版本与环境版本一致。"
    return sorted([version] + [
        f"与正常的账套对比，问题账套在t{t:04d}表中字段名为：c{t % BIG_COLUMNS:02d}的字段长度为150而正常账套中此字段的长度为100"
        for t in range(BIG_TABLES)])


def server_stops(work, sig):
    """The server goes away (or freezes) after the login; the next compare must fail cleanly."""
    data = os.path.join(work, "sets.db")
    server = Server([os.path.join(FIXTURES, "pair.sql")], data=data)
    before = snapshot(server.port)
    driver = Driver(server.name)
    try:
        driver.expect("logged in", 30)
        server.signal(sig)
        if sig != signal.SIGSTOP:
            server.wait_exit(15)
        start = time.monotonic()
        driver.send("compare FaultProblem FaultNormal")
        driver.expect("pressing compare", 10)
        kind, value, at = driver.result(60)
        if kind != "box":
            fail("a compare against a stopped server showed a grid")
        check_box(value, at - start)
        status = driver.finish(15)
        if status != 1:
            fail(f"the tool ended with status {status} after the error box")
        if sig == signal.SIGSTOP:
            server.signal(signal.SIGCONT)
            require_same(before, snapshot(server.port))
            return
    finally:
        driver.kill()
        server.stop()
    restarted = Server(data=data)
    try:
        require_same(before, snapshot(restarted.port))
    finally:
        restarted.stop()


def broken_during_run(work, sig, command_timeout=None):
    """The server dies or freezes while the comparison batch runs."""
    data = os.path.join(work, "big.db")
    script = os.path.join(work, "big.sql")
    expected = write_big_pair(script)
    server = Server([os.path.join(FIXTURES, "pair.sql"), script], data=data, verbose=True)
    before = snapshot(server.port)
    driver = Driver(server.name, command_timeout)
    try:
        driver.expect("logged in", 30)
        driver.send("compare FaultBigProblem FaultBigNormal")
        driver.expect("pressing compare", 10)
        server.wait_log(r"batch: exec\('insert into tempdb\.\.temp select ''与正常的账套对比", 30)
        server.signal(sig)
        broken = time.monotonic()
        kind, value, at = driver.result(75)
        if kind != "box":
            fail("the run showed a grid although the server broke during the comparison")
        check_box(value, at - broken)
        status = driver.finish(15)
        if status != 1:
            fail(f"the tool ended with status {status} after the error box")
        if sig == signal.SIGSTOP:
            server.signal(signal.SIGCONT)
            if not can_log_in(server.port):
                fail("the server answered wrongly after it was thawed")
            # The thawed server still serves a whole run.
            again = Driver(server.name)
            try:
                again.expect("logged in", 30)
                again.send("compare FaultBigProblem FaultBigNormal")
                again.expect("pressing compare", 10)
                # The thawed server first ends the frozen batch; on a busy machine that takes a while.
                kind, rows, _ = again.result(180)
                if kind != "box":
                    check_grid(rows, expected)
                else:
                    fail(f"a run after the thaw failed: {rows!r}")
                again.send("quit")
                again.finish(15)
            finally:
                again.kill()
            require_same(before, snapshot(server.port))
    finally:
        driver.kill()
        server.stop()
    if sig != signal.SIGSTOP:
        restarted = Server(data=data)
        try:
            require_same(before, snapshot(restarted.port))
        finally:
            restarted.stop()


def four_copies(work):
    """Four tools check the same pair on one server at once, several times each.

    The result table is one per server and a run takes no lock on it, so a run that overlaps
    another reads whatever the table holds at that moment: its grid may lack lines or repeat
    them, or be the one blank line of an empty table. What must hold: no copy crashes or hangs,
    every run ends in a grid or the error box, every grid line is one of the pair's own lines,
    the server stays up and unchanged, and a run alone afterwards shows the complete result.
    """
    runs = 6
    server = Server([os.path.join(FIXTURES, "pair.sql")])
    before = snapshot(server.port)
    drivers = [Driver(server.name) for _ in range(4)]
    try:
        for d in drivers:
            d.expect("logged in", 30)
        for d in drivers:
            for _ in range(runs):
                d.send("compare FaultProblem FaultNormal")
            d.send("quit")
        tally = {"complete": 0, "overlapped": 0, "box": 0}
        for number, d in enumerate(drivers, 1):
            kind = "grid"
            for _ in range(runs):
                start = d.expect("pressing compare", 60)
                kind, value, at = d.result(60)
                if kind == "box":
                    tally["box"] += 1
                    print(f"  copy {number}:", end="")
                    check_box(value, at - start)
                    break
                if not value or value[0] != HEADER:
                    fail(f"grid without its header row: {value[:2]!r}")
                foreign = [line for line in value[1:] if line not in SMALL_LINES]
                if foreign and value[1:] != [""]:
                    fail(f"copy {number} shows lines the pair cannot give: {foreign[:3]!r}")
                tally["complete" if sorted(value[1:]) == SMALL_LINES else "overlapped"] += 1
            status = d.finish(30)
            if status != (1 if kind == "box" else 0):
                fail(f"copy {number} ended with status {status} after a {kind}")
        print(f"  {tally['complete']} complete results, {tally['overlapped']} grids of overlapping "
              f"runs, {tally['box']} error boxes")
        if not can_log_in(server.port):
            fail("a fresh client could not log in after the copies")
        check_pair_alone(server.name, "a run alone after the copies")
        require_same(before, snapshot(server.port))
    finally:
        for d in drivers:
            d.kill()
        server.stop()


def main():
    cases = {
        "server_stops_term": lambda work: server_stops(work, signal.SIGTERM),
        "server_stops_kill": lambda work: server_stops(work, signal.SIGKILL),
        # The login of the compare's connection waits out the 15 s connection time-out.
        "server_frozen_before_compare": lambda work: server_stops(work, signal.SIGSTOP),
        "killed_during_run": lambda work: broken_during_run(work, signal.SIGKILL),
        # The command time-out the connection offers, shortened so the case stays quick.
        "frozen_during_run": lambda work: broken_during_run(work, signal.SIGSTOP, command_timeout=5),
        "four_copies": four_copies,
    }
    if CASE not in cases:
        fail(f"unknown case {CASE!r}")
    with tempfile.TemporaryDirectory(prefix="faults-") as work:
        cases[CASE](work)
    print(f"{CASE}: passed")


if __name__ == "__main__":
    main()
