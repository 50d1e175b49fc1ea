"""The tool's login and check run over the paths real installations take: login-only TLS (what
FreeTDS does against a server that offers encryption), forced encryption, 127.0.0.1\\INSTANCE
through the stand-in's Browser, and each SQL Server version the stand-in can pose as.

    paths.py FAULT_DRIVER DEVSERVER FIXTURES CASE

Uses faults.py's server and tool drivers (same arguments). Each case logs in through the login
window, runs the check of the fixture's pair and compares the grid with the lines the pair must
give; for the TLS cases the stand-in's log shows how every connection of the tool travelled.
Cases: tls_login_only, tls_forced, instance_forced (takes UDP 1434), version_YYYY for 2000,
2005, 2008, 2012, 2014, 2016, 2017, 2019, 2022.
"""
import fcntl
import os
import re
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "faults"))
import faults  # noqa: E402  (reads the same four arguments)
from faults import Server, check_pair_alone, fail  # noqa: E402

VERSIONS = ("2000", "2005", "2008", "2012", "2014", "2016", "2017", "2019", "2022")
PAIR = os.path.join(faults.FIXTURES, "pair.sql")


def logins(server):
    """The stand-in's "logged in" lines so far."""
    return [line for line in server.log.all if re.search(r"^spid \d+ logged in:", line)]


def check_encryption(server, wanted):
    """Every login of the tool travelled as `wanted`: "login encrypted" or "encrypted"."""
    # The login window's OK, the check run and the result grid each open the connection; the
    # server's log is read on a thread, so its last lines may still be on their way.
    deadline = time.monotonic() + 10
    while len(seen := logins(server)) < 3 and time.monotonic() < deadline:
        time.sleep(0.05)
    if len(seen) < 3:
        fail(f"expected three logins of the tool, the server saw {len(seen)}: {seen!r}")
    for line in seen:
        if not line.endswith(", " + wanted):
            fail(f"a connection of the tool was not {wanted}: {line!r}")
    print(f"  {len(seen)} logins, each {wanted}")


def tls(extra, wanted):
    server = Server([PAIR], verbose=True, extra=extra)
    try:
        check_pair_alone(server.name, "the check run")
        check_encryption(server, wanted)
    finally:
        server.stop()


def instance_forced():
    # Other test runs on this machine may want UDP 1434 too; the C++ tests take the same lock.
    lock = open("/tmp/acctcheck-udp-1434.lock", "a")
    fcntl.flock(lock, fcntl.LOCK_EX)
    server = Server([PAIR], verbose=True, extra=["--instance", "PATHS", "--force-encryption"])
    try:
        check_pair_alone("127.0.0.1\\PATHS", "the check run")
        check_encryption(server, "encrypted")
    finally:
        server.stop()


def version(year):
    server = Server([PAIR], extra=["--server-version", year])
    try:
        check_pair_alone(server.name, "the check run")
    finally:
        server.stop()


def main():
    cases = {
        "tls_login_only": lambda: tls([], "login encrypted"),
        "tls_forced": lambda: tls(["--force-encryption"], "encrypted"),
        "instance_forced": instance_forced,
    }
    for year in VERSIONS:
        cases["version_" + year] = lambda year=year: version(year)
    if faults.CASE not in cases:
        fail(f"unknown case {faults.CASE!r}")
    cases[faults.CASE]()
    print(f"{faults.CASE}: passed")


if __name__ == "__main__":
    main()
