#!/usr/bin/python3
"""Runs FreeTDS 1.3.17's own test programs against the stand-in and checks their outcome.

The programs come from build-suites' cache. In the default mode one stand-in serves every program,
as a real server serves its clients; programs run side by side, each with a time limit and a
folder of its own (its output, and the files some programs write where they run). The outcome is
compared with expected.txt: a program listed there fails for the reason given, a program listed
as "skip: ..." exits 77, and every other program passes. A listed program that passes fails the
run too, so that the list only shrinks. A program that fails unexpectedly is run once more on a
stand-in of its own with --verbose, and that server's log is kept beside its output.

Usage: run_suites.py --devserver BIN [--suites DIR] [--expected FILE] [--work DIR]
                     [--mode shared|each] [--jobs N] [--timeout S] [--only SUITE[/PROGRAM]]...
                     [--no-compare] [--server-arg ARG]...
--mode each gives every program a new stand-in (for the benchmark); --no-compare only runs.
"""
import argparse
import concurrent.futures
import os
import secrets
import shutil
import signal
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SUITES = ("odbc", "tds", "dblib", "ctlib")
SERVER_NAME = "acctcheck"  # the ODBC programs name it in the odbc.ini they all write alike
DATABASE = "master"
SKIPPED = 77
# Programs that drop and create the same table or procedure under a fixed name in master: on one
# shared server they would clash as clients of a real server would, so each group runs in
# sequence (in this order) while everything else runs beside it.
SAME_OBJECTS = (
    ("odbc/bcp", "dblib/bcp", "ctlib/blk_in"),  # all_types_bcp_unittest
    ("ctlib/rpc_ct_param", "ctlib/rpc_ct_setparam", "ctlib/row_count"),  # sample_rpc
    ("odbc/cursor2", "odbc/funccall"),  # sp_test
    ("dblib/rpc", "dblib/t0022"),  # t0022
)


class Server:
    """One stand-in on a loopback port it picks, with a fresh SA password and its log in a file."""

    def __init__(self, binary, log_path, extra_args=(), verbose=False):
        self.password = "Ft-" + secrets.token_hex(8)
        self.log_path = log_path
        args = [binary, "--listen", "127.0.0.1", "--port", "0", "--load", os.path.join(HERE, "setup.sql"),
                *extra_args]
        if verbose:
            args.append("--verbose")
        self.log = open(log_path, "wb")
        self.proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=self.log, text=True,
                                     env=dict(os.environ, MSSQL_SA_PASSWORD=self.password))
        line = ""
        for line in self.proc.stdout:
            if line.startswith("listening on "):
                break
        else:
            self.stop()
            raise RuntimeError(f"the stand-in did not start; see {log_path}")
        self.port = int(line.strip().rsplit(":", 1)[1])

    def alive(self):
        return self.proc.poll() is None

    def stop(self):
        if self.alive():
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()

    def write_login(self, folder):
        """The PWD file the programs read (TDSPWDFILE) and the freetds.conf naming this server."""
        os.makedirs(folder, exist_ok=True)
        pwd = os.path.join(folder, "PWD")
        conf = os.path.join(folder, "freetds.conf")
        with open(pwd + ".new", "w") as f:
            f.write(f"UID=sa\nPWD={self.password}\nSRV={SERVER_NAME}\nDB={DATABASE}\n")
        with open(conf + ".new", "w") as f:
            f.write(f"[{SERVER_NAME}]\n\thost = 127.0.0.1\n\tport = {self.port}\n")
        os.replace(pwd + ".new", pwd)
        os.replace(conf + ".new", conf)
        return {"TDSPWDFILE": pwd, "FREETDSCONF": conf}


def read_expected(path):
    """suite/program -> ("fail" | "skip" | "sometimes", cause)."""
    expected = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            name, _, cause = line.partition(" ")
            cause = cause.strip()
            if "/" not in name or not cause or name in expected:
                raise SystemExit(f"{path}:{number}: want 'suite/program cause', once a program")
            kind = "fail"
            for tag in ("skip", "sometimes"):
                if cause.startswith(tag + ":"):
                    kind, cause = tag, cause[len(tag) + 1:].strip()
            expected[name] = (kind, cause)
    return expected


def in_turns(programs):
    """The programs as runs of one or more to go in sequence: each group of SAME_OBJECTS that is
    among them is one run, every other program a run of its own."""
    grouped = {name: group for group in SAME_OBJECTS for name in group}
    runs, seen = [], set()
    for name in programs:
        group = grouped.get(name)
        if group is None:
            runs.append([name])
        elif group not in seen:
            seen.add(group)
            runs.append([n for n in group if n in programs])
    return runs


def list_programs(suites_dir, only):
    programs = []
    for suite in SUITES:
        with open(os.path.join(suites_dir, "src", suite, "unittests", "programs.txt")) as f:
            for program in f.read().split():
                name = f"{suite}/{program}"
                if not only or any(name == o or suite == o for o in only):
                    programs.append(name)
    return programs


class Runner:
    def __init__(self, args):
        self.args = args
        self.lock = threading.Lock()
        self.running = set()
        self.server = None
        self.server_deaths = []  # (log, the programs running when it went)
        self.restarts = 0

    def prepare(self, name, root):
        """The program's working folder, its binary and the path of its output (no extension)."""
        suite, program = name.split("/")
        out = os.path.join(root, "out", suite)
        os.makedirs(out, exist_ok=True)
        return (os.path.join(self.args.work, "src", suite, "unittests"),
                os.path.join(self.args.suites, "src", suite, "unittests", program),
                os.path.join(out, program))

    def execute(self, name, login_env, cwd, binary, out_path):
        env = {k: v for k, v in os.environ.items() if not k.startswith(("TDS", "ODBC", "FREETDS"))}
        env.update(login_env)
        out_path += ".txt"
        start = time.monotonic()
        with open(out_path, "wb") as out:
            proc = subprocess.Popen([binary], cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=subprocess.STDOUT, start_new_session=True)
            try:
                code = proc.wait(self.args.timeout)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()
                code = None
        seconds = time.monotonic() - start
        if code is None:
            outcome = f"hang (killed after {self.args.timeout}s)"
        elif code == 0:
            outcome = "pass"
        elif code == SKIPPED:
            outcome = "skip"
        elif code < 0:
            outcome = f"crash ({signal.Signals(-code).name})"
        else:
            outcome = f"fail (exit {code})"
        return outcome, seconds, out_path

    def run_shared(self, name):
        cwd, binary, out = self.prepare(name, self.args.work)
        with self.lock:
            if not self.server.alive():
                self.server_deaths.append((self.server.log_path, sorted(self.running)))
                self.server.stop()
                self.restarts += 1
                self.server = Server(self.args.devserver,
                                     os.path.join(self.args.work, f"server.{self.restarts}.log"),
                                     self.args.server_arg, verbose=True)
                self.login_env = self.server.write_login(self.args.work)
            self.running.add(name)
            login_env = self.login_env
        try:
            return self.execute(name, login_env, cwd, binary, out)
        finally:
            with self.lock:
                self.running.discard(name)
                if not self.server.alive() and not any(self.server.log_path == d[0] for d in self.server_deaths):
                    self.server_deaths.append((self.server.log_path, sorted(self.running | {name})))

    def run_alone(self, name, root=None):
        """The program on a stand-in of its own, whose log goes beside the program's output."""
        cwd, binary, out = self.prepare(name, root or self.args.work)
        start = time.monotonic()
        server = Server(self.args.devserver, out + ".server.log", self.args.server_arg, verbose=True)
        try:
            outcome, _, out_path = self.execute(name, server.write_login(out + ".login"), cwd, binary, out)
            if not server.alive():
                outcome += f"; the stand-in died (exit {server.proc.returncode})"
        finally:
            server.stop()
        # The program's time includes its own stand-in's start and stop.
        return outcome, time.monotonic() - start, out_path

    def mirror(self):
        """The suites' folders, linked file by file under the run's folder. The programs find
        their data files and the ODBC driver relative to where they run (../../..), and write
        odbc.ini and other files there: a tree per run keeps runs from sharing those."""
        for suite in SUITES:
            source = os.path.join(self.args.suites, "src", suite, "unittests")
            target = os.path.join(self.args.work, "src", suite, "unittests")
            os.makedirs(target)
            for entry in os.listdir(source):
                if os.path.isfile(os.path.join(source, entry)):
                    os.symlink(os.path.join(source, entry), os.path.join(target, entry))
        os.symlink(os.path.join(self.args.suites, "src", "odbc", ".libs"),
                   os.path.join(self.args.work, "src", "odbc", ".libs"))

    def run(self, programs):
        self.mirror()
        results = {}
        if self.args.mode == "shared":
            self.server = Server(self.args.devserver, os.path.join(self.args.work, "server.log"),
                                 self.args.server_arg, verbose=True)
            self.login_env = self.server.write_login(self.args.work)
            work = self.run_shared
        else:
            work = self.run_alone
        try:
            with concurrent.futures.ThreadPoolExecutor(self.args.jobs) as pool:
                runs = in_turns(programs)
                for run, outcomes in zip(runs, pool.map(lambda run: [work(n) for n in run], runs)):
                    results.update(zip(run, outcomes))
        finally:
            if self.server:
                if not self.server.alive():
                    self.server_deaths.append((self.server.log_path, []))
                self.server.stop()
        return results


def tail(path, lines=15):
    with open(path, "rb") as f:
        text = f.read().decode("utf-8", "replace").splitlines()
    return "\n".join("    | " + line for line in text[-lines:])


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--devserver", required=True)
    p.add_argument("--suites", help="build-suites' cache (built when left out)")
    p.add_argument("--expected", default=os.path.join(HERE, "expected.txt"))
    p.add_argument("--work", default=os.path.abspath("freetds-runs"))
    p.add_argument("--mode", choices=("shared", "each"), default="shared")
    # Most programs wait on the server: twice the cores, but never more than eight.
    p.add_argument("--jobs", type=int, default=min(8, 2 * len(os.sched_getaffinity(0))))
    p.add_argument("--timeout", type=int, default=60)
    p.add_argument("--only", action="append", default=[])
    p.add_argument("--no-compare", action="store_true")
    p.add_argument("--server-arg", action="append", default=[])
    args = p.parse_args()
    args.devserver = os.path.abspath(args.devserver)
    if not args.suites:
        args.suites = subprocess.run([os.path.join(HERE, "build-suites")], check=True,
                                     stdout=subprocess.PIPE, text=True).stdout.strip()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    args.work = os.path.abspath(args.work)

    programs = list_programs(args.suites, args.only)
    start = time.monotonic()
    runner = Runner(args)
    results = runner.run(programs)
    wall = time.monotonic() - start
    busy = sum(seconds for _, seconds, _ in results.values())
    print(f"{len(programs)} programs in {wall:.1f}s, {busy:.1f}s of programs "
          f"({args.mode} stand-in, {args.jobs} at a time)")
    if args.no_compare:
        for name in programs:
            print(f"  {name}: {results[name][0]} ({results[name][1]:.1f}s)")
        return 0

    expected = read_expected(args.expected)
    problems = []
    for name in sorted(set(expected) - set(results)):
        if not args.only:
            problems.append(f"{name} is listed in {args.expected} but is no program of the suites")
    for log, running in runner.server_deaths:
        problems.append(f"the stand-in died; its log: {log}; running then: {', '.join(running) or '-'}")
    unexpected = []
    passed = skipped = known = 0
    for name in programs:
        outcome, seconds, out_path = results[name]
        kind, cause = expected.get(name, (None, None))
        if kind == "sometimes" and outcome in ("pass", "fail (exit 1)"):
            passed += outcome == "pass"
            known += outcome != "pass"
        elif outcome == "pass":
            passed += 1
            if kind:
                problems.append(f"now passes: {name} — remove it from the list")
        elif outcome == "skip" and kind == "skip":
            skipped += 1
        elif kind == "fail" and outcome != "skip":
            known += 1
        else:
            unexpected.append(name)
            want = {"fail": f"a failure ({cause})", "skip": f"exit 77 ({cause})",
                    "sometimes": f"a pass or exit 1 ({cause})"}.get(kind, "pass")
            problems.append(f"{name}: {outcome}, expected {want}; output: {out_path}")
    print(f"{passed} pass, {known} fail as listed, {skipped} skipped as listed, "
          f"{len(unexpected)} unexpected")
    for name in unexpected:
        # Once more alone, to tell a fault of the program's own from one of sharing, and to keep
        # a log of its own server.
        outcome, _, out_path = runner.run_alone(name, os.path.join(args.work, "alone"))
        print(f"\n{name}: alone on a fresh stand-in: {outcome}\n  output: {out_path}\n"
              f"  server log: {out_path[:-4]}.server.log\n{tail(out_path)}")
    for problem in problems:
        print("FAIL:", problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
