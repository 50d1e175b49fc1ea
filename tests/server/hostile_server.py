"""The stand-in server against what a hostile client or neighbour can do to the process itself.

Run with /usr/bin/python3 (it has pytds): hostile_server.py DEVSERVER GROUP, where GROUP is
  stop   SIGTERM and SIGINT end the server within 2 s, during a batch that takes long to
         translate, with a transaction open and with an idle session; what was open is gone;
  files  the sweep of dead temporary stores leaves alone what it did not make, the --data
         file and its companions are private, and no core file holds the SA password;
  log    --verbose hides the literals of password statements and escapes control characters;
  idle   --idle-transaction-timeout ends a session idle inside its transaction, and only it;
  calls  RPC arguments converted to their declared types or refused, extra arguments refused,
         and a session's prepared statements bounded in memory (701, and the session goes on);
  limit  --max-statement-memory bounds the tokens and the values a statement makes;
  attention  an attention during each stage of a long statement is answered at once;
  batches  a table of hostile batches, each within its time with its answer, while another
         session's `select 1` is answered within 100 ms throughout and the peak RSS stays bounded.
Every server listens on loopback on a port it picks and is stopped by this script.
"""
import glob
import os
import resource
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import pytds

DEVSERVER = os.path.abspath(sys.argv[1])
PASSWORD = "Hostile-Srv-Pa55"


class Server:
    def __init__(self, *args, env=None, cwd=None, preexec=None):
        self.proc = subprocess.Popen([DEVSERVER, "--port", "0", *args], stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True, cwd=cwd, preexec_fn=preexec,
                                     env=dict(os.environ, MSSQL_SA_PASSWORD=PASSWORD, **(env or {})))
        line = self.proc.stdout.readline().strip()
        if not line.startswith("listening on "):
            self.proc.wait()
            raise RuntimeError("the server did not start: " + self.proc.stderr.read())
        self.port = int(line.rsplit(":", 1)[1])
        self.log = ""

    def connect(self, **kwargs):
        kwargs.setdefault("autocommit", True)
        return pytds.connect("127.0.0.1", port=self.port, user="sa", password=PASSWORD, login_timeout=10, **kwargs)

    def stop(self, sig=signal.SIGTERM, within=20):
        """Sends `sig`; returns the seconds the process took to end (it is killed past `within`)."""
        if self.proc.poll() is not None:
            return 0.0
        started = time.monotonic()
        self.proc.send_signal(sig)
        try:
            self.proc.wait(within)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            return float("inf")
        finally:
            self.log = self.proc.stderr.read()
        return time.monotonic() - started

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def run(conn, *statements):
    with conn.cursor() as cur:
        for s in statements:
            cur.execute(s)


def scalar(conn, sql):
    with conn.cursor() as cur:
        cur.execute(sql)
        return cur.fetchone()[0]


def in_background(work):
    """Runs `work` on a thread and keeps what it raised (a client cut off by the stop raises)."""
    outcome = {}

    def body():
        try:
            work()
        except Exception as e:  # the point is only that it ends
            outcome["error"] = e
    t = threading.Thread(target=body, daemon=True)
    t.start()
    return t, outcome


class Stop(unittest.TestCase):
    """Each case: a server busy in some way gets a stop signal and must be gone within 2 s."""

    LIMIT = 2.0

    def test_sigterm_during_a_batch_of_eight_million_terms(self):
        with Server() as s:
            busy = s.connect()
            t, _ = in_background(lambda: run(busy, "select 1" + "+1" * 8000000))
            # The 24 MB batch is sent and being worked on.
            time.sleep(1.5)
            took = s.stop(signal.SIGTERM)
            self.assertLess(took, self.LIMIT, s.log)
            t.join(10)

    def test_sigint_with_an_open_transaction_rolls_it_back(self):
        data = tempfile.mkdtemp()
        try:
            path = os.path.join(data, "stop.db")
            with Server("--data", path) as s:
                c = s.connect()
                run(c, "create table kept (n int)", "insert kept values (1)")
                run(c, "begin transaction", "insert kept values (2)", "insert kept values (3)")
                idle = s.connect()
                self.assertEqual(scalar(idle, "select 1"), 1)
                took = s.stop(signal.SIGINT)
                self.assertLess(took, self.LIMIT, s.log)
            with Server("--data", path) as s:
                with s.connect() as c:
                    self.assertEqual(scalar(c, "select count(*) from kept"), 1)
        finally:
            shutil.rmtree(data)

    def test_sigterm_while_a_statement_runs_in_sqlite(self):
        with Server() as s:
            busy = s.connect()
            run(busy, "create table tempdb..n (i int)", "insert tempdb..n values (1),(2),(3),(4),(5),(6),(7),(8)")
            # 8^7 rows joined: minutes of work inside SQLite.
            t, _ = in_background(lambda: run(busy, "select count(*) from tempdb..n a, tempdb..n b, tempdb..n c, "
                                                   "tempdb..n d, tempdb..n e, tempdb..n f, tempdb..n g, tempdb..n h"))
            time.sleep(0.5)
            took = s.stop(signal.SIGTERM)
            self.assertLess(took, self.LIMIT, s.log)
            t.join(10)


class Files(unittest.TestCase):
    def test_the_sweep_leaves_alone_what_it_did_not_make(self):
        with tempfile.TemporaryDirectory() as tmp:
            dead = 99999999  # no such process
            victim = os.path.join(tmp, "victim")
            os.mkdir(victim)
            for name in ("databases", "tempdb-wal", "keep"):
                open(os.path.join(victim, name), "w").close()
            entries = {
                # A symlink with the name of a dead server's store, pointing at someone's folder.
                f"acctcheck-devserver-{dead}-aaaaaa": lambda p: os.symlink(victim, p),
                # The right name, but open to others: not one this server made (mkdtemp's are 0700).
                f"acctcheck-devserver-{dead}-bbbbbb": lambda p: (os.mkdir(p), os.chmod(p, 0o755)),
                # Names the server never gives.
                f"acctcheck-devserver-{dead}-x": lambda p: os.mkdir(p, 0o700),
                f"acctcheck-devserver-{dead}-cccccc-extra": lambda p: os.mkdir(p, 0o700),
                f"acctcheck-devserver--{dead}-dddddd": lambda p: os.mkdir(p, 0o700),
                # A plain file with a store's name.
                f"acctcheck-devserver-{dead}-eeeeee": lambda p: open(p, "w").close(),
            }
            for name, make in entries.items():
                make(os.path.join(tmp, name))
            for name in ("acctcheck-devserver-99999999-bbbbbb", "acctcheck-devserver-99999999-x"):
                open(os.path.join(tmp, name, "databases"), "w").close()
            if os.geteuid() == 0:
                # A store of another user, named and shaped as the server makes them.
                foreign = os.path.join(tmp, f"acctcheck-devserver-{dead}-ffffff")
                os.mkdir(foreign, 0o700)
                open(os.path.join(foreign, "databases"), "w").close()
                os.chown(foreign, 12345, 12345)
                entries[os.path.basename(foreign)] = None
            # And one it did make: a dead server's store, which goes.
            own = os.path.join(tmp, f"acctcheck-devserver-{dead}-gggggg")
            os.mkdir(own, 0o700)
            for name in ("databases", "databases-wal", "tempdb", "tempdb-shm"):
                open(os.path.join(own, name), "w").close()

            with Server(env={"TMPDIR": tmp}):
                pass
            self.assertEqual(sorted(os.listdir(victim)), ["databases", "keep", "tempdb-wal"])
            for name in entries:
                self.assertTrue(os.path.lexists(os.path.join(tmp, name)), name)
            for name in ("acctcheck-devserver-99999999-bbbbbb", "acctcheck-devserver-99999999-x"):
                self.assertTrue(os.path.exists(os.path.join(tmp, name, "databases")), name)
            self.assertFalse(os.path.exists(own), "the dead server's own store was left")

    def test_the_data_file_and_its_companions_are_private(self):
        with tempfile.TemporaryDirectory() as data:
            old = os.umask(0o022)
            try:
                path = os.path.join(data, "private.db")
                with Server("--data", path) as s:
                    with s.connect() as c:
                        run(c, "create table t (n int)", "insert t values (1)")
                        made = sorted(f for f in os.listdir(data))
                        self.assertEqual(made, ["private.db", "private.db-shm", "private.db-wal"])
                        for f in made:
                            mode = os.stat(os.path.join(data, f)).st_mode & 0o777
                            self.assertEqual(mode, 0o600, f"{f} is {oct(mode)}")
            finally:
                os.umask(old)

    def test_no_core_file_holds_the_password(self):
        def raise_core_limit():
            _, hard = resource.getrlimit(resource.RLIMIT_CORE)
            resource.setrlimit(resource.RLIMIT_CORE, (hard, hard))
        with tempfile.TemporaryDirectory() as cwd:
            subprocess.run(["/usr/bin/python3", "-c", "import os; os.abort()"], cwd=cwd,
                           preexec_fn=raise_core_limit, stderr=subprocess.DEVNULL)
            if not glob.glob(os.path.join(cwd, "core*")):
                self.skipTest("an aborting process leaves no core in its directory on this machine")
            for core in glob.glob(os.path.join(cwd, "core*")):
                os.remove(core)
            s = Server(cwd=cwd, preexec=raise_core_limit)
            with s.connect() as c:
                self.assertEqual(scalar(c, "select 1"), 1)
                s.stop(signal.SIGSEGV)
            self.assertEqual(s.proc.returncode, -signal.SIGSEGV)
            for core in glob.glob(os.path.join(cwd, "core*")):
                data = open(core, "rb").read()
                for encoding in ("utf-8", "utf-16-le"):
                    self.assertNotIn(PASSWORD.encode(encoding), data, f"{core} holds the password")


class Log(unittest.TestCase):
    def test_passwords_are_hidden_and_control_characters_escaped(self):
        # (batch, what the log line must not hold, what it must hold)
        cases = [
            ("exec sp_password 'old-pw-1', 'new-pw-1', 'sa'", ["old-pw-1", "new-pw-1"],
             "exec sp_password '******', '******', '******'"),
            ("ALTER LOGIN sa WITH PASSWORD = N'alter-pw-2' OLD_PASSWORD = 'old-pw-2'", ["alter-pw-2", "old-pw-2"],
             "ALTER LOGIN sa WITH PASSWORD = N'******' OLD_PASSWORD = '******'"),
            ("CREATE LOGIN bob WITH PASSWORD = 'create-pw-3'", ["create-pw-3"], "PASSWORD = '******'"),
            ("exec sp_addlogin 'bob', 'add-pw-4'", ["add-pw-4"], "sp_addlogin '******', '******'"),
            ("EXEC sp_setapprole 'role', 'approle-pw-5'", ["approle-pw-5"], "sp_setapprole '******', '******'"),
            ("OPEN SYMMETRIC KEY k DECRYPTION BY PASSWORD = 'sym-pw-6'", ["sym-pw-6"], "PASSWORD = '******'"),
            ("alter /* x */ login sa with password = 'it''s-pw-7'", ["s-pw-7"], "password = '******'"),
            # Not a password statement: its literals stay as they are.
            ("select 'visible-8' as [login]", [], "select 'visible-8' as [login]"),
            ("select 'bell\x07 esc\x1b[2J del\x7f c1\u009b'", ["\x07", "\x1b", "\x7f", "\u009b"],
             "select 'bell\\x07 esc\\x1B[2J del\\x7F c1\\x9B'"),
        ]
        s = Server("--verbose")
        with s.connect() as c:
            for batch, _, _ in cases:
                try:
                    run(c, batch)
                except pytds.Error:
                    pass  # none of the login statements is supported; the log line is what counts
        s.stop()
        lines = [l for l in s.log.splitlines() if " batch: " in l]
        self.assertEqual(len(lines), len(cases), s.log)
        for (batch, hidden, shown), line in zip(cases, lines):
            for secret in hidden:
                self.assertNotIn(secret, line)
            self.assertIn(shown, line)
        self.assertNotIn(PASSWORD, s.log)


class Idle(unittest.TestCase):
    def test_an_idle_open_transaction_is_ended_and_rolled_back(self):
        with Server("--idle-transaction-timeout", "1") as s:
            idle = s.connect()
            run(idle, "create table tempdb..held (n int)", "begin transaction", "insert tempdb..held values (1)")
            outside = s.connect()
            # Idle outside a transaction: not limited.
            time.sleep(2.5)
            self.assertEqual(scalar(outside, "select count(*) from tempdb..held"), 0)
            # The writer lock the idle transaction held is free again.
            run(outside, "insert tempdb..held values (2)")
            with self.assertRaises(Exception):
                run(idle, "select 1")
            # A transaction that keeps talking is not ended.
            busy = s.connect()
            run(busy, "begin transaction", "insert tempdb..held values (3)")
            for _ in range(4):
                time.sleep(0.5)
                self.assertEqual(scalar(busy, "select count(*) from tempdb..held"), 2)
            run(busy, "commit")
            self.assertEqual(scalar(outside, "select count(*) from tempdb..held"), 2)
        self.assertIn("idle for 1 s inside an open transaction", s.log)


def error_number(work):
    try:
        work()
    except pytds.Error as e:
        return getattr(e, "msg_no", None)
    return None


class Calls(unittest.TestCase):
    """What arrives as RPC arguments is held to what the call declares."""

    def test_arguments_take_their_declared_types(self):
        # (declaration, argument, the statement's answer or the error expected)
        cases = [
            ("@p nvarchar(10)", "x" * 5000, ("x" * 10, 10)),
            ("@p varchar(3)", "abcdef", ("abc", 3)),
            ("@p int", "41", (41, 2)),
            ("@p int", "abc", 8114),
            ("@p tinyint", 300, 8115),
            ("@p varchar(max)", "y" * 9000, ("y" * 9000, 9000)),
        ]
        with Server() as s, s.connect() as c, c.cursor() as cur:
            for declaration, argument, expected in cases:
                got = error_number(lambda: cur.callproc(
                    "sp_executesql", ("select @p, len(cast(@p as varchar(max)))", declaration, argument)))
                if got is None:
                    got = tuple(cur.fetchone())
                self.assertEqual(got, expected, declaration)

    def test_sp_execute_with_more_arguments_than_declared_is_refused(self):
        with Server() as s, s.connect() as c, c.cursor() as cur:
            cur.callproc("sp_prepare", (pytds.output(param_type=int), "@a int, @b varchar(3)", "select @a, @b"))
            handle = cur.get_proc_outputs()[0]
            cur.callproc("sp_execute", (handle, 1, "abcdef"))
            self.assertEqual(cur.fetchall(), [(1, "abc")])
            self.assertEqual(error_number(lambda: cur.callproc("sp_execute", (handle, 1, "x", 3))), 8144)
            self.assertEqual(scalar(c, "select 42"), 42)

    def test_prepared_statements_are_bounded_per_session(self):
        statement = "select 1 --" + "x" * (4 << 20)
        with Server("--max-prepared-memory", "32") as s, s.connect() as c, c.cursor() as cur:
            before = peak_rss_mb(s.proc.pid)
            outcomes = []
            for _ in range(40):
                outcomes.append(error_number(
                    lambda: cur.callproc("sp_prepare", (pytds.output(param_type=int), "", statement))))
            # 7 of 4 MiB fit under 32 MiB, and every one after them is refused.
            self.assertEqual(outcomes, [None] * 7 + [701] * 33)
            print(f"40 prepares of 4 MiB: peak RSS {before} -> {peak_rss_mb(s.proc.pid)} MB", file=sys.stderr)
            self.assertLess(peak_rss_mb(s.proc.pid) - before, 200)
            self.assertEqual(scalar(c, "select 42"), 42)
            # Unpreparing gives the memory back.
            cur.callproc("sp_unprepare", (1,))
            self.assertIsNone(error_number(
                lambda: cur.callproc("sp_prepare", (pytds.output(param_type=int), "", statement))))


PINGER = """
import sys, time, pytds
c = pytds.connect("127.0.0.1", port=int(sys.argv[1]), user="sa", password=sys.argv[2], autocommit=True)
worst = 0.0
for line in sys.stdin:
    if line.strip() == "stop":
        break
    cur = c.cursor()
    started = time.monotonic()
    cur.execute("select 1")
    cur.fetchall()
    worst = max(worst, time.monotonic() - started)
    print("%.4f" % worst, flush=True)
"""


def status_mb(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) // 1024
    return 0


def peak_rss_mb(pid):
    return status_mb(pid, "VmHWM")


def rss_mb(pid):
    return status_mb(pid, "VmRSS")


def reset_peak_rss(pid):
    """Starts VmHWM afresh from the current RSS, so that each case's peak is its own."""
    with open(f"/proc/{pid}/clear_refs", "w") as f:
        f.write("5")


class Batches(unittest.TestCase):
    """(name, batch, expected: an error number or the first value, seconds allowed, peak RSS
    allowed in MB while it runs)"""

    CASES = [
        # Non-max results are cut to 8,000 bytes without being built whole; (max) ones past the
        # statement's limit (256 MB) are refused before they are built. First, while the
        # process's memory is still its own: after the chains, what they freed is reused.
        ("replicate_9000", "select len(replicate('x', 9000))", 8000, 2, 100),
        ("replicate_nvarchar_5000", "select datalength(replicate(N'ab', 5000))", 8000, 2, 100),
        ("replicate_nvarchar_1e9", "select len(replicate(N'ab', 1e9))", 4000, 2, 100),
        ("replicate_max_1e8", "select len(replicate(cast('x' as varchar(max)), 100000000))", 100000000, 5, 400),
        ("replicate_max_3e8", "select len(replicate(cast('x' as varchar(max)), 300000000))", 701, 2, 100),
        ("space_2e9", "select datalength(space(2e9))", 8000, 2, 100),
        ("replace_doubling", "select datalength(replace(replicate('a', 8000), 'a', 'bb'))", 8000, 2, 100),
        ("replace_max_past_limit",
         "select len(replace(replicate(cast('a' as varchar(max)), 1000000), 'a', replicate('b', 8000)))", 701, 2, 150),
        ("stuff_16000", "select datalength(stuff(replicate('a', 8000), 1, 1, replicate('b', 8000)))", 8000, 2, 100),
        ("concat_past_8000", "select datalength(replicate('a', 8000) + 'b')", 8000, 2, 100),
        ("dateadd_past_9999", "select dateadd(day, 1, '9999-12-31')", 517, 2, 100),
        # Long chains: parsed, translated and prepared in linear time, bounded in memory.
        ("plus_8m_terms", "select 1" + "+1" * 8000000, 701, 10, 1500),
        ("plus_2000_terms", "select 1" + "+1" * 2000, 2001, 2, 300),
        ("or_50k_terms", "select 1 where " + " or ".join("1=%d" % i for i in range(50000)), 1, 5, 600),
        ("in_1m_terms", "select 1 where 1 in (" + ",".join(str(i) for i in range(1000000)) + ")", 1, 10, 1500),
        ("concat_500_terms", "select len('a'" + "+'b'" * 500 + ")", 501, 2, 300),
        ("concat_100k_terms", "select len('a'" + "+'b'" * 100000 + ")", 191, 5, 600),
    ]
    PING_MS = 100

    def test_each_batch_ends_in_time_and_others_are_answered(self):
        with Server() as s:
            pinger = subprocess.Popen(["/usr/bin/python3", "-c", PINGER, str(s.port), PASSWORD],
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            stop_pinging = threading.Event()
            worst = [0.0]

            def ping():
                while not stop_pinging.is_set():
                    pinger.stdin.write("go\n")
                    pinger.stdin.flush()
                    worst[0] = float(pinger.stdout.readline())
                    time.sleep(0.02)
            t = threading.Thread(target=ping, daemon=True)
            t.start()
            c = s.connect()
            for name, batch, expected, seconds, peak_mb in self.CASES:
                before = rss_mb(s.proc.pid)
                reset_peak_rss(s.proc.pid)
                started = time.monotonic()
                try:
                    with c.cursor() as cur:
                        cur.execute(batch)
                        got = cur.fetchone()[0]
                except pytds.Error as e:
                    got = getattr(e, "msg_no", None) or getattr(e, "number", None) or str(e)
                took = time.monotonic() - started
                peak = peak_rss_mb(s.proc.pid) - before
                print(f"{name}: {len(batch)} bytes, {took:.2f} s, answer {got}, "
                      f"peak RSS +{peak} MB", file=sys.stderr)
                self.assertEqual(got, expected, name)
                self.assertLess(took, seconds, name)
                self.assertLess(peak, peak_mb, name)
            stop_pinging.set()
            t.join(5)
            pinger.stdin.write("stop\n")
            pinger.stdin.close()
            pinger.wait(10)
            print(f"worst select 1: {worst[0] * 1000:.1f} ms", file=sys.stderr)
            self.assertLess(worst[0] * 1000, self.PING_MS)
            self.assertEqual(scalar(c, "select 41 + 1"), 42)


class StatementLimit(unittest.TestCase):
    def test_the_limit_is_the_flags(self):
        # (statement, answer under --max-statement-memory 16)
        cases = [
            ("select len(replicate(cast('x' as varchar(max)), 10000000))", 10000000),
            ("select len(replicate(cast('x' as varchar(max)), 20000000))", 701),
            ("select len(cast(replicate(cast('x' as varchar(max)), 9000000) as varchar(max))"
             " + replicate(cast('y' as varchar(max)), 9000000))", 701),
            ("select 1" + "+1" * 400000, 701),  # its tokens alone pass 16 MB
        ]
        with Server("--max-statement-memory", "16") as s, s.connect() as c:
            for statement, expected in cases:
                got = error_number(lambda: scalar(c, statement))
                if got is None:
                    got = scalar(c, statement)
                self.assertEqual(got, expected, statement[:80])
            self.assertEqual(scalar(c, "select 42"), 42)


class Attention(unittest.TestCase):
    """An attention sent while a long statement is lexed, parsed, translated or prepared by
    SQLite is answered (DONE_ATTN) within the bound, and the session goes on."""

    BATCHES = [
        ("in_1m_terms", "select 1 where 1 in (" + ",".join(str(i) for i in range(1000000)) + ")"),
        ("or_200k_terms", "select 1 where " + " or ".join("1=%d" % i for i in range(200000))),
        ("case_100k_terms", "select " + "+".join("case when 1=%d then 1 else 0 end" % i for i in range(100000))),
    ]
    AT_SECONDS = [0.05, 0.3, 0.6, 1.0]
    # Within 100 ms on an idle machine; the bound leaves room for a loaded one.
    ANSWERED_WITHIN_MS = 500

    def test_an_attention_stops_every_stage(self):
        with Server() as s:
            for name, batch in self.BATCHES:
                with s.connect() as c:
                    started = time.monotonic()
                    error_number(lambda: c.cursor().execute(batch))  # how it ends is the table's
                    whole = time.monotonic() - started
                for at in (a for a in self.AT_SECONDS if a < whole * 0.6):
                    # The bound is on the server's answer; on a loaded machine one answer can miss it
                    # for want of a core, so the best of three tries counts. A stage that does not
                    # look at the client misses it every time.
                    answers = [self.answer_ms(s, batch, at) for _ in range(3)]
                    answers = [ms for ms in answers if ms is not None]
                    if answers:
                        print(f"{name}: {whole:.2f} s whole, attention at {at} s answered in "
                              + ", ".join(f"{ms:.0f}" for ms in answers) + " ms", file=sys.stderr)
                        self.assertLess(min(answers), self.ANSWERED_WITHIN_MS, f"{name} at {at} s")

    @staticmethod
    def answer_ms(s, batch, at):
        """How long the server took to answer an attention sent at AT seconds into BATCH, or None
        when the batch ended (with its rows or its own error) before the attention was sent."""
        with s.connect(timeout=at) as c:
            try:
                c.cursor().execute(batch)
                return None
            except pytds.TimeoutError:
                pass
            except pytds.Error:
                return None
            # pytds sent the attention when its time-out passed; wait for the answer.
            session = c._conn.main_session
            session._transport.settimeout(10)
            sent = time.monotonic()
            session.process_cancel()
            late_ms = (time.monotonic() - sent) * 1000
            assert scalar(c, "select 7") == 7
            return late_ms

GROUPS = {"stop": Stop, "files": Files, "log": Log, "idle": Idle, "calls": Calls, "batches": Batches,
          "attention": Attention, "limit": StatementLimit}

if __name__ == "__main__":
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(GROUPS[sys.argv[2]])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)
