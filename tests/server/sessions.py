"""Sessions of the stand-in server side by side, with clients nobody here wrote: pytds, tsql, tedious.

Run with /usr/bin/python3 (it has pytds): sessions.py DEVSERVER GROUP, where GROUP is
  concurrency  a table of cases, each with two or more sessions at once;
  soak         clients transferring between accounts in transactions, some rolled back, some
               killed mid-transaction; the total must not move (ACCTCHECK_SOAK_SECONDS, default 5);
  crash        the server killed (-9) during transactions on a --data file, then restarted;
  limits       the connection cap, peers that stall before their login, and too few descriptors.
Every server listens on loopback on a port it picks and is stopped by this script.
"""
import os
import random
import resource
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import pytds

DEVSERVER = sys.argv[1]
PASSWORD = "Sessions-Pa55"


class Server:
    def __init__(self, *args, nofile=None):
        def limit():
            if nofile:
                resource.setrlimit(resource.RLIMIT_NOFILE, (nofile, nofile))
        self.proc = subprocess.Popen(["timeout", "-k", "5", "300", DEVSERVER, "--port", "0", *args],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                     env=dict(os.environ, MSSQL_SA_PASSWORD=PASSWORD), preexec_fn=limit)
        line = self.proc.stdout.readline().strip()
        if not line.startswith("listening on "):
            self.proc.wait()
            raise RuntimeError("the server did not start: " + self.proc.stderr.read())
        self.port = int(line.rsplit(":", 1)[1])

    def pid(self):
        # `timeout` runs the server as its child.
        children = open(f"/proc/{self.proc.pid}/task/{self.proc.pid}/children").read().split()
        return int(children[0])

    def connect(self, **kwargs):
        kwargs.setdefault("autocommit", True)
        return pytds.connect("127.0.0.1", port=self.port, user="sa", password=PASSWORD, login_timeout=10, **kwargs)

    def tsql(self, script, timeout=30):
        r = subprocess.run(["tsql", "-H", "127.0.0.1", "-p", str(self.port), "-U", "SA", "-P", PASSWORD, "-o", "q"],
                           input=script, capture_output=True, text=True, timeout=timeout)
        return r.stdout + r.stderr

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def scalar(conn, sql):
    with conn.cursor() as cur:
        cur.execute(sql)
        return cur.fetchone()[0]


def connect_when_free(server, seconds=30):
    """A login once the server has let go of what a closed client held (a busy machine is slow to)."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            return server.connect()
        except pytds.Error:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.1)


def unread_bytes(pid):
    """Bytes waiting unread in the receive queues of the TCP sockets process `pid` holds."""
    inodes = set()
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            continue
        if target.startswith("socket:["):
            inodes.add(target[8:-1])
    total = 0
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        with open(table) as f:
            for line in f.readlines()[1:]:
                fields = line.split()
                if fields[9] in inodes:
                    total += int(fields[4].split(":")[1], 16)
    return total


def wait_until(condition, what, seconds=20):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"not within {seconds} s: {what}")
        time.sleep(0.05)


def run(conn, *statements):
    with conn.cursor() as cur:
        for s in statements:
            cur.execute(s)


class Concurrency(unittest.TestCase):
    """Each case: what one session does while another does something else, and what each sees."""

    @classmethod
    def setUpClass(cls):
        cls.server = Server()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def setUp(self):
        self.a = self.server.connect()
        self.b = self.server.connect()
        run(self.a, "create table tempdb..acct (id int, bal int)",
            "insert into tempdb..acct values (1, 100), (2, 100)")

    def tearDown(self):
        for c in (self.a, self.b):
            c.close()
        with self.server.connect() as c:
            run(c, "drop table tempdb..acct")

    def test_stalled_reader_delays_nobody(self):
        rows = ",".join(f"({i}, '{'x' * 300}')" for i in range(200))
        run(self.a, "create table tempdb..big (n int, x varchar(300))", f"insert into tempdb..big values {rows}")
        # tsql whose output nobody reads: it stops reading the socket once its pipe is full.
        staller = subprocess.Popen(["tsql", "-H", "127.0.0.1", "-p", str(self.server.port), "-U", "SA",
                                    "-P", PASSWORD], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, text=True)
        try:
            staller.stdin.write("select a.x, b.x from tempdb..big a cross join tempdb..big b "
                                "cross join tempdb..big d\ngo\n")
            staller.stdin.flush()
            # Stalled: its socket holds rows it does not read, and the count stands still.
            def stalled():
                now = unread_bytes(staller.pid)
                time.sleep(0.2)
                return now > 0 and unread_bytes(staller.pid) == now

            wait_until(stalled, "tsql stops reading its rows")
            started = time.monotonic()
            out = self.server.tsql("select 40 + 2\ngo\n", timeout=10)
            self.assertIn("42", out)
            with self.server.connect() as c:
                self.assertEqual(scalar(c, "select count(*) from tempdb..big"), 200)
                run(c, "insert into tempdb..acct values (3, 0)")
            self.assertLess(time.monotonic() - started, 5)
            self.assertIsNone(staller.poll())
            self.assertGreater(unread_bytes(staller.pid), 0, "the reader was still stalled")
        finally:
            staller.kill()
            staller.wait()
            run(self.a, "drop table tempdb..big")

    def test_long_insert_select_while_another_reads_the_old_rows(self):
        run(self.a, "create table tempdb..grow (n int)", "insert into tempdb..grow values (1), (2), (3), (4)")
        for _ in range(14):
            run(self.a, "insert into tempdb..grow select n from tempdb..grow")
        self.assertEqual(scalar(self.a, "select count(*) from tempdb..grow"), 4 << 14)
        done = {}

        def grow():
            started = time.monotonic()
            with self.server.connect() as c:
                run(c, "insert into tempdb..grow select g.n from tempdb..grow g cross join tempdb..acct a")
            done["s"] = time.monotonic() - started

        t = threading.Thread(target=grow)
        t.start()
        counts = []
        while t.is_alive():
            counts.append(scalar(self.b, "select count(*) from tempdb..grow"))
        t.join()
        # Every read saw the old rows or the new ones, never half of the statement.
        self.assertTrue(set(counts) <= {4 << 14, 3 * (4 << 14)}, set(counts))
        self.assertEqual(scalar(self.b, "select count(*) from tempdb..grow"), 3 * (4 << 14))
        run(self.a, "drop table tempdb..grow")

    def test_two_writers_on_one_table(self):
        def add(conn, n):
            for i in range(n):
                run(conn, "update tempdb..acct set bal = bal + 1 where id = 1")

        threads = [threading.Thread(target=add, args=(c, 200)) for c in (self.a, self.b)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(scalar(self.a, "select bal from tempdb..acct where id = 1"), 500)

    def test_rollback_removes_the_rows_as_another_session_sees(self):
        run(self.a, "begin tran", "insert into tempdb..acct values (3, 50)")
        self.assertEqual(scalar(self.a, "select count(*) from tempdb..acct"), 3)
        self.assertEqual(scalar(self.b, "select count(*) from tempdb..acct"), 2)
        run(self.a, "rollback")
        self.assertEqual(scalar(self.b, "select count(*) from tempdb..acct"), 2)
        self.assertIn("2", self.server.tsql("select count(*) from tempdb..acct\ngo\n"))

    def test_commit_makes_the_rows_visible(self):
        run(self.a, "begin transaction", "update tempdb..acct set bal = 0 where id = 1")
        self.assertEqual(scalar(self.b, "select sum(bal) from tempdb..acct"), 200)
        run(self.a, "commit")
        self.assertEqual(scalar(self.b, "select sum(bal) from tempdb..acct"), 100)

    def test_disconnect_with_an_open_transaction_rolls_it_back(self):
        # tsql ends at the end of its input with the transaction open.
        self.server.tsql("begin tran\ninsert into tempdb..acct values (3, 50)\ngo\n")
        run(self.b, "insert into tempdb..acct values (4, 50)")  # the writer lock is free again
        self.assertEqual(scalar(self.b, "select count(*) from tempdb..acct where id = 3"), 0)

    def test_save_tran_and_a_partial_rollback(self):
        run(self.a, "begin tran", "update tempdb..acct set bal = 10 where id = 1", "save tran half",
            "update tempdb..acct set bal = 10 where id = 2", "rollback tran half", "commit")
        self.assertEqual(scalar(self.b, "select bal from tempdb..acct where id = 1"), 10)
        self.assertEqual(scalar(self.b, "select bal from tempdb..acct where id = 2"), 100)

    def test_xact_abort_rolls_everything_back(self):
        run(self.a, "set xact_abort on", "begin tran", "update tempdb..acct set bal = 0")
        with self.assertRaises(pytds.Error):
            run(self.a, "insert into tempdb..acct values (1 / 0, 0)")
        self.assertEqual(scalar(self.a, "select @@trancount"), 0)
        self.assertEqual(scalar(self.b, "select sum(bal) from tempdb..acct"), 200)

    def test_query_timeout_stops_a_long_statement(self):
        rows = ",".join(f"({i})" for i in range(200))
        run(self.a, "create table tempdb..many (n int)", f"insert into tempdb..many values {rows}")
        # pytds sends an attention when its query time-out passes.
        with self.server.connect(timeout=1) as c:
            started = time.monotonic()
            with self.assertRaises(Exception):
                run(c, "select count(*) from tempdb..many a cross join tempdb..many b cross join tempdb..many d "
                       "cross join tempdb..many e")
            self.assertLess(time.monotonic() - started, 5)
            # The session goes on, at once.
            self.assertEqual(scalar(c, "select 41 + 1"), 42)
        self.assertEqual(scalar(self.b, "select 2"), 2)
        run(self.a, "drop table tempdb..many")

    def test_an_attention_ends_waitfor_and_drops_the_batchs_table_variables(self):
        left = "select count(*) from tempdb..sysobjects where name like '#%' and xtype = 'U'"
        soon = time.strftime("%H:%M:%S", time.localtime(time.time() + 20))
        # pytds sends an attention when its query time-out passes.
        with self.server.connect(timeout=1) as c:
            for wait in ("waitfor delay '00:00:20'", f"waitfor time '{soon}'"):
                started = time.monotonic()
                with self.assertRaises(Exception):
                    run(c, f"declare @t table (a int primary key) insert into @t values (1) {wait}")
                self.assertLess(time.monotonic() - started, 5, wait)
                self.assertEqual(scalar(c, left), 0, wait)
        # A session that ends inside a transaction leaves none behind either, once the server
        # has seen its client go.
        self.server.tsql("declare @t table (a int)\ninsert into @t values (1)\nbegin tran\n"
                         "insert into tempdb..acct values (3, 50)\ngo\n")
        deadline = time.monotonic() + 10
        while scalar(self.b, left) != 0 and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(scalar(self.b, left), 0)

    def test_an_attention_ends_waitfor_receive_and_its_time_out_gives_no_rows(self):
        run(self.a, "create queue tempdb.dbo.waiting")
        with self.server.connect(timeout=1) as c:
            started = time.monotonic()
            with self.assertRaises(Exception):
                run(c, "waitfor (receive * from tempdb.dbo.waiting)")
            self.assertLess(time.monotonic() - started, 5)
            with c.cursor() as cur:
                started = time.monotonic()
                cur.execute("waitfor (receive message_body from tempdb.dbo.waiting), timeout 300")
                self.assertEqual(cur.fetchall(), [])
                self.assertGreaterEqual(time.monotonic() - started, 0.3)
            self.assertEqual(scalar(c, "select 41 + 1"), 42)
        run(self.a, "drop queue tempdb.dbo.waiting")

    def test_tedious_transactions_roll_back_and_commit(self):
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tedious_transactions.js")
        r = subprocess.run(["node", script, str(self.server.port)], capture_output=True, text=True, timeout=60,
                           env=dict(os.environ, MSSQL_SA_PASSWORD=PASSWORD))
        self.assertEqual(r.stdout.splitlines(), ["rolled back: 0 rows", "inside: trancount 1", "committed: 2 summed"],
                         r.stdout + r.stderr)

    def test_lock_timeout_is_error_1222_and_the_session_goes_on(self):
        run(self.a, "begin tran", "update tempdb..acct set bal = 1 where id = 1")
        run(self.b, "set lock_timeout 300")
        started = time.monotonic()
        with self.assertRaises(pytds.Error) as caught:
            run(self.b, "update tempdb..acct set bal = 2 where id = 2")
        self.assertGreaterEqual(time.monotonic() - started, 0.3)
        self.assertEqual(caught.exception.msg_no, 1222)
        self.assertIn("Lock request time out period exceeded.", str(caught.exception))
        run(self.a, "commit")
        run(self.b, "update tempdb..acct set bal = 2 where id = 2")
        self.assertEqual(scalar(self.a, "select sum(bal) from tempdb..acct"), 3)

    def test_a_waiting_writer_goes_on_when_the_other_commits(self):
        run(self.a, "begin tran", "update tempdb..acct set bal = 1 where id = 1")
        def write():
            run(self.b, "update tempdb..acct set bal = bal + 1 where id = 1")

        t = threading.Thread(target=write)
        t.start()
        # Time for the update to reach the server and wait there: it must not end meanwhile
        # (an update that did not wait for the lock ends at once).
        t.join(0.3)
        self.assertTrue(t.is_alive())
        run(self.a, "commit")
        t.join(10)
        self.assertFalse(t.is_alive())
        self.assertEqual(scalar(self.a, "select bal from tempdb..acct where id = 1"), 2)

    def test_logins_at_once_on_a_new_server_all_get_in(self):
        # Each session's first look at the store met the others' and failed with 1222; a new
        # server each round, since later sessions reuse connections that are already open.
        def tsql_login(server, answers):
            out = server.tsql("select 40 + 2\ngo\n", timeout=30)
            answers.append("42" if "42" in out and "Msg" not in out else out)

        def pytds_login(server, answers):
            try:
                with server.connect() as c:
                    answers.append(str(scalar(c, "select 40 + 2")))
            except pytds.Error as e:
                answers.append(repr(e))

        for _ in range(6):
            with Server("--no-encryption") as server:
                answers = []
                clients = [threading.Thread(target=tsql_login if i % 2 else pytds_login, args=(server, answers))
                           for i in range(16)]
                for t in clients:
                    t.start()
                for t in clients:
                    t.join()
                server.stop()
                self.assertEqual(answers, ["42"] * 16)
                self.assertNotIn("cannot open a session", server.proc.stderr.read())


class Soak(unittest.TestCase):
    ACCOUNTS = 50
    CLIENTS = 64
    KILLERS = 4  # of the clients: tsql processes killed in the middle of a transaction

    def test_transfers_lose_nothing(self):
        seconds = float(os.environ.get("ACCTCHECK_SOAK_SECONDS", "5"))
        with Server() as server:
            with server.connect() as c:
                values = ",".join(f"({i}, 1000)" for i in range(self.ACCOUNTS))
                run(c, "create table tempdb..accounts (id int, bal int)", f"insert into tempdb..accounts values {values}")
            total = self.ACCOUNTS * 1000
            stop = time.monotonic() + seconds
            counts = {"committed": 0, "rolled back": 0, "killed": 0, "errors": 0}
            lock = threading.Lock()

            def count(what):
                with lock:
                    counts[what] += 1

            def transfers(seed):
                rng = random.Random(seed)
                conn = server.connect(autocommit=False)
                try:
                    while time.monotonic() < stop:
                        a, b = rng.sample(range(self.ACCOUNTS), 2)
                        x = rng.randint(1, 50)
                        try:
                            run(conn, f"update tempdb..accounts set bal = bal - {x} where id = {a}",
                                f"update tempdb..accounts set bal = bal + {x} where id = {b}")
                            if rng.random() < 0.2:
                                conn.rollback()
                                count("rolled back")
                            else:
                                conn.commit()
                                count("committed")
                        except pytds.Error:
                            count("errors")
                            conn.rollback()
                finally:
                    conn.close()

            def killed(seed):
                rng = random.Random(seed)
                while time.monotonic() < stop:
                    a, b = rng.sample(range(self.ACCOUNTS), 2)
                    p = subprocess.Popen(["tsql", "-H", "127.0.0.1", "-p", str(server.port), "-U", "SA", "-P",
                                          PASSWORD], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL, text=True)
                    # Half a transfer, then the client dies holding the writer.
                    p.stdin.write(f"begin tran\nupdate tempdb..accounts set bal = bal - 7 where id = {a}\ngo\n")
                    p.stdin.flush()
                    time.sleep(rng.uniform(0.05, 0.2))
                    p.kill()
                    p.wait()
                    count("killed")

            threads = [threading.Thread(target=transfers, args=(i,)) for i in range(self.CLIENTS - self.KILLERS)]
            threads += [threading.Thread(target=killed, args=(1000 + i,)) for i in range(self.KILLERS)]
            started = time.monotonic()
            for t in threads:
                t.start()
            for t in threads:
                t.join()
            elapsed = time.monotonic() - started
            with server.connect() as c:
                self.assertEqual(scalar(c, "select sum(bal) from tempdb..accounts"), total)
                self.assertEqual(scalar(c, "select count(*) from tempdb..accounts"), self.ACCOUNTS)
            self.assertGreater(counts["committed"], 0)
            self.assertEqual(counts["errors"], 0)
            print(f"soak: {self.CLIENTS} clients, {elapsed:.1f} s: {counts['committed']} transfers committed "
                  f"({counts['committed'] / elapsed:.0f}/s), {counts['rolled back']} rolled back, "
                  f"{counts['killed']} clients killed mid-transaction; total unchanged", file=sys.stderr)
            self.assertIsNone(server.proc.poll())


class Crash(unittest.TestCase):
    def test_kill_9_keeps_the_committed_and_drops_the_rest(self):
        with tempfile.TemporaryDirectory(prefix="sessions-") as work:
            data = os.path.join(work, "data.db")
            server = Server("--data", data)
            try:
                with server.connect() as c:
                    run(c, "create database bank", "create table bank..accounts (id int, bal int)",
                        "insert into bank..accounts values (1, 100), (2, 100)")
                committed = server.connect(autocommit=False)
                run(committed, "update bank..accounts set bal = 70 where id = 1",
                    "update bank..accounts set bal = 130 where id = 2")
                committed.commit()
                open_tran = server.connect(autocommit=False)
                run(open_tran, "update bank..accounts set bal = 0 where id = 1",
                    "insert into bank..accounts values (3, 999)")
                os.kill(server.pid(), signal.SIGKILL)
                server.proc.wait()
            finally:
                server.stop()
            # The lock on the file went with the process.
            with Server("--data", data) as again, again.connect() as c:
                with c.cursor() as cur:
                    cur.execute("select id, bal from bank..accounts order by id")
                    self.assertEqual(cur.fetchall(), [(1, 70), (2, 130)])
            with sqlite3.connect(data) as check:
                # The server's collation, as far as these ASCII names go: case and trailing blanks ignored.
                key = lambda s: s.rstrip(" ").casefold()
                check.create_collation("tsql_ci", lambda a, b: (key(a) > key(b)) - (key(a) < key(b)))
                self.assertEqual(check.execute("pragma integrity_check").fetchone()[0], "ok")

    def test_a_second_server_on_the_same_file_refuses_to_start(self):
        with tempfile.TemporaryDirectory(prefix="sessions-") as work:
            data = os.path.join(work, "data.db")
            with Server("--data", data):
                with self.assertRaises(RuntimeError) as caught:
                    Server("--data", data)
                self.assertIn("is in use by another server", str(caught.exception))


class Limits(unittest.TestCase):
    def test_past_the_connection_cap_a_client_is_told_so(self):
        with Server("--max-connections", "2") as server:
            held = [server.connect(), server.connect()]
            with self.assertRaises(pytds.Error) as caught:
                server.connect()
            self.assertIn("maximum number of '2' user connections", str(caught.exception))
            self.assertIn("maximum number of '2' user connections", server.tsql("select 1\ngo\n"))
            held.pop().close()
            # A freed place is taken again, and its @@SPID with it.
            with connect_when_free(server) as c:
                self.assertEqual(scalar(c, "select @@spid"), 52)

    def test_peers_stalling_before_their_login_are_dropped(self):
        with Server("--login-timeout", "1", "--max-connections", "50") as server:
            stalled = []
            for _ in range(100):
                s = socket.create_connection(("127.0.0.1", server.port))
                s.sendall(b"\x12\x01\x00\x40\x00\x00")  # half a PRELOGIN header
                stalled.append(s)
            # Each recv waits until the server has dropped that peer, as it must within its
            # login timeout.
            for s in stalled:
                s.settimeout(30)
                try:
                    self.assertEqual(s.recv(1), b"")  # closed by the server
                except ConnectionResetError:
                    pass  # closed with the peer's bytes unread
                s.close()
            with server.connect() as c:
                self.assertEqual(scalar(c, "select 1"), 1)

    def test_a_client_that_stops_reading_is_dropped_after_the_send_timeout(self):
        with Server("--send-timeout", "1") as server, server.connect() as c:
            rows = ",".join(f"({i}, '{'x' * 300}')" for i in range(200))
            run(c, "create table tempdb..big (n int, x varchar(300))", f"insert into tempdb..big values {rows}")
            # It holds the writer, then stops reading its rows.
            staller = subprocess.Popen(["tsql", "-H", "127.0.0.1", "-p", str(server.port), "-U", "SA", "-P", PASSWORD],
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                       text=True)
            try:
                staller.stdin.write("begin tran\nupdate tempdb..big set n = -1\n"
                                    "select a.x, b.x from tempdb..big a cross join tempdb..big b\ngo\n")
                staller.stdin.flush()
                # Its rows come once the update holds the writer.
                while "x" * 300 not in staller.stdout.readline():
                    pass
                started = time.monotonic()
                run(c, "update tempdb..big set n = n + 1 where n = 0")  # waits for the writer
                waited = time.monotonic() - started
                self.assertGreater(waited, 0.3)
                self.assertLess(waited, 10)
                # The staller's transaction went with it.
                self.assertEqual(scalar(c, "select count(*) from tempdb..big where n = -1"), 0)
            finally:
                staller.kill()
                staller.wait()

    def test_out_of_descriptors_the_server_waits_instead_of_spinning(self):
        with Server(nofile=64) as server:
            idle = [socket.create_connection(("127.0.0.1", server.port)) for _ in range(80)]
            time.sleep(0.5)
            stat = lambda: sum(int(x) for x in open(f"/proc/{server.pid()}/stat").read().split()[13:15])
            before = stat()
            time.sleep(2)
            cpu = (stat() - before) / os.sysconf("SC_CLK_TCK") / 2
            self.assertLess(cpu, 0.2)
            for s in idle:
                s.close()
            with connect_when_free(server) as c:
                self.assertEqual(scalar(c, "select 1"), 1)


if __name__ == "__main__":
    group = {"concurrency": Concurrency, "soak": Soak, "crash": Crash, "limits": Limits}[sys.argv[2]]
    suite = unittest.TestLoader().loadTestsFromTestCase(group)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)
