#!/usr/bin/python3
"""Bulk copy against plain statements, whole process against whole process, in turns: freebcp
in of 100,000 rows against tsql sending the same rows as INSERT statements (1,000 to a batch),
and freebcp out of them against tsql selecting them. Each figure is min / median / max of the
ratio of the pairs. bench/run runs it; alone: bench/bulk_copy.py [RUNS] (at least 3).
"""
import os
import secrets
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEVSERVER = os.path.join(ROOT, "build", "bin", "acctcheck-devserver")
RUNS = max(3, int(sys.argv[1]) if len(sys.argv) > 1 else 5)
ROWS = 100_000
PASSWORD = "bench-" + secrets.token_hex(6)
TABLE = "FID int not null primary key, FName nvarchar(40), FAmount decimal(18,2), FDate datetime"


def start():
    proc = subprocess.Popen(["timeout", "3600", DEVSERVER, "--port", "0"], stdout=subprocess.PIPE, text=True,
                            env=dict(os.environ, MSSQL_SA_PASSWORD=PASSWORD))
    line = proc.stdout.readline().strip()
    if not line.startswith("listening on "):
        raise SystemExit("the stand-in server did not start")
    return proc, int(line.rsplit(":", 1)[1])


def tsql(port, script):
    subprocess.run(["tsql", "-H", "127.0.0.1", "-p", str(port), "-U", "SA", "-P", PASSWORD, "-o", "q"],
                   input=script, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, text=True, check=True,
                   timeout=1200)


def freebcp(port, table, direction, path):
    out = subprocess.run(["freebcp", "benchdb.dbo." + table, direction, path, "-S", f"127.0.0.1:{port}", "-U", "SA",
                          "-P", PASSWORD, "-c", "-b", "10000"], capture_output=True, text=True, timeout=1200).stdout
    if f"{ROWS} rows copied" not in out:
        raise SystemExit("freebcp: " + out)


def wall(f):
    t = time.perf_counter()
    f()
    return time.perf_counter() - t


def report(name, pairs, side, peer):
    ratios = [a / b for a, b in pairs]
    print(f"{name:<40} {statistics.median(a for a, _ in pairs) * 1000:10.3f} ms   | peer "
          f"{statistics.median(b for _, b in pairs) * 1000:10.3f} ms   | ratio {min(ratios):5.2f} / "
          f"{statistics.median(ratios):5.2f} / {max(ratios):5.2f}")
    print(f"    timed: {side}\n    peer:  {peer}", flush=True)


def main():
    proc, port = start()
    work = tempfile.mkdtemp()
    try:
        rows = [(i, f"科目{i % 977}", f"{i * 3 % 100000}.{i % 100:02d}", f"2024-{1 + i % 12:02d}-{1 + i % 28:02d} 10:00:00.000")
                for i in range(1, ROWS + 1)]
        data = os.path.join(work, "rows.dat")
        with open(data, "w", encoding="utf-8") as f:
            for r in rows:
                f.write("\t".join(str(v) for v in r) + "\n")
        inserts = "use benchdb\ngo\n"
        for start_row in range(0, ROWS, 1000):
            inserts += "".join(f"insert into by_insert values ({i}, N'{n}', {a}, '{d}')\n"
                               for i, n, a, d in rows[start_row:start_row + 1000]) + "go\n"
        tsql(port, f"create database benchdb\ngo\nuse benchdb\ngo\ncreate table by_bcp ({TABLE})\ngo\n"
                   f"create table by_insert ({TABLE})\ngo\n")

        def empty():
            tsql(port, "use benchdb\ngo\ndelete from by_bcp\ndelete from by_insert\ngo\n")

        pairs = []
        for i in range(RUNS):
            empty()
            sides = [lambda: wall(lambda: freebcp(port, "by_bcp", "in", data)), lambda: wall(lambda: tsql(port, inserts))]
            if i % 2:
                b = sides[1]()
                a = sides[0]()
            else:
                a = sides[0]()
                b = sides[1]()
            pairs.append((a, b))
        report("bulk copy in, 100,000 rows", pairs, "freebcp in, character format, 10,000 rows a batch: start to end",
               "tsql: the same rows as 100,000 INSERT statements, 1,000 to a batch: start to end")
        out = os.path.join(work, "out.dat")
        select = "use benchdb\ngo\nselect * from by_bcp\ngo\n"
        pairs = []
        for i in range(RUNS):
            sides = [lambda: wall(lambda: freebcp(port, "by_bcp", "out", out)), lambda: wall(lambda: tsql(port, select))]
            a, b = (sides[0](), sides[1]()) if i % 2 == 0 else tuple(reversed((sides[1](), sides[0]())))
            pairs.append((a, b))
        report("bulk copy out, 100,000 rows", pairs, "freebcp out, character format, to a file: start to end",
               "tsql: select * of the same table, every row read: start to end")
    finally:
        proc.terminate()
        proc.wait()


if __name__ == "__main__":
    main()
