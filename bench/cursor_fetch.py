#!/usr/bin/python3
"""A keyset cursor against a plain SELECT, on one pytds connection, in turns: 100,000 rows read
through sp_cursoropen, sp_cursorfetch (1,000 rows a fetch) and sp_cursorclose, against the same
SELECT read to its end. Each figure is min / median / max of the ratio of the pairs. bench/run
runs it; alone: bench/cursor_fetch.py [RUNS] (at least 3).
"""
import os
import secrets
import statistics
import subprocess
import sys
import time

import pytds

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "server"))
from standin import read_cursor_tables  # noqa: E402 (pytds reads no TABNAME or COLINFO of its own)
DEVSERVER = os.path.join(ROOT, "build", "bin", "acctcheck-devserver")
RUNS = max(3, int(sys.argv[1]) if len(sys.argv) > 1 else 5)
ROWS = 100_000
ROWSET = 1000
PASSWORD = "bench-" + secrets.token_hex(6)
SELECT = "select FID, FName, FAmount from entries order by FID"
KEYSET, READ_ONLY, NEXT = 0x1, 0x1, 0x2


def start():
    proc = subprocess.Popen(["timeout", "3600", DEVSERVER, "--port", "0"], stdout=subprocess.PIPE, text=True,
                            env=dict(os.environ, MSSQL_SA_PASSWORD=PASSWORD))
    line = proc.stdout.readline().strip()
    if not line.startswith("listening on "):
        raise SystemExit("the stand-in server did not start")
    return proc, int(line.rsplit(":", 1)[1])


def through_cursor(conn):
    out = lambda value=None: pytds.output(value=value, param_type=int)
    with conn.cursor() as cur:
        cur.callproc("sp_cursoropen", (out(), SELECT, out(KEYSET), out(READ_ONLY), out()))
        while cur.nextset():
            pass
        cur._session.complete_rpc()  # the handle is an OUTPUT value after the metadata
        handle = cur._session.output_params[0].value
        read = 0
        while True:
            cur.callproc("sp_cursorfetch", (handle, NEXT, 0, ROWSET))
            got = len(cur.fetchall())
            if got == 0:
                break
            read += got
        cur.callproc("sp_cursorclose", (handle,))
    if read != ROWS:
        raise SystemExit(f"the cursor gave {read} rows")


def plain(conn):
    with conn.cursor() as cur:
        cur.execute(SELECT)
        if len(cur.fetchall()) != ROWS:
            raise SystemExit("the SELECT gave another row count")


def wall(f):
    t = time.perf_counter()
    f()
    return time.perf_counter() - t


def main():
    read_cursor_tables()
    proc, port = start()
    try:
        conn = pytds.connect("127.0.0.1", port=port, user="sa", password=PASSWORD, autocommit=True)
        with conn.cursor() as cur:
            cur.execute("create table entries (FID int primary key, FName nvarchar(40), FAmount decimal(18,2))")
            for first in range(1, ROWS + 1, 1000):
                values = ",".join(f"({i}, N'科目{i % 977}', {i % 100000}.{i % 100:02d})" for i in range(first, first + 1000))
                cur.execute("insert into entries values " + values)
        pairs = []
        for i in range(RUNS):
            a, b = (wall(lambda: through_cursor(conn)), wall(lambda: plain(conn))) if i % 2 == 0 else \
                tuple(reversed((wall(lambda: plain(conn)), wall(lambda: through_cursor(conn)))))
            pairs.append((a, b))
        ratios = [a / b for a, b in pairs]
        print(f"{'keyset cursor, 100,000 rows':<40} {statistics.median(a for a, _ in pairs) * 1000:10.3f} ms   | peer "
              f"{statistics.median(b for _, b in pairs) * 1000:10.3f} ms   | ratio {min(ratios):5.2f} / "
              f"{statistics.median(ratios):5.2f} / {max(ratios):5.2f}")
        print(f"    timed: pytds: sp_cursoropen (keyset), sp_cursorfetch NEXT {ROWSET} rows at a time to the end, "
              "sp_cursorclose\n    peer:  pytds: the same SELECT, every row read", flush=True)
        conn.close()
    finally:
        proc.terminate()
        proc.wait()


if __name__ == "__main__":
    main()
