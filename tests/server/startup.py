"""How the stand-in server starts, or refuses to: its options' bounds, the SA password it needs,
and the scripts it loads in each encoding a script may come in.

Usage: startup.py SERVER_BINARY
"""
import os
import subprocess
import sys
import tempfile
import unittest

SERVER = sys.argv.pop(1)
PASSWORD = "startup-Pw1"
WITH_PASSWORD = dict(os.environ, MSSQL_SA_PASSWORD=PASSWORD)
WITHOUT_PASSWORD = {k: v for k, v in os.environ.items() if k != "MSSQL_SA_PASSWORD"}


def start(args, env=WITH_PASSWORD):
    """The server started on a port of its own: (process, its first line)."""
    proc = subprocess.Popen(["timeout", "60", SERVER, "--port", "0", *args], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, env=env)
    return proc, proc.stdout.readline().strip()


def stop(proc):
    proc.terminate()
    proc.wait(20)
    proc.stdout.close()


class Refusals(unittest.TestCase):
    CASES = [
        # (arguments, environment, what it says)
        ([], WITHOUT_PASSWORD, "the environment variable MSSQL_SA_PASSWORD is not set"),
        (["--max-login-bytes", "4095"], WITH_PASSWORD, "--max-login-bytes needs a number from 4096 to 1073741824"),
        (["--max-login-bytes", "1073741825"], WITH_PASSWORD, "--max-login-bytes needs a number from 4096"),
        (["--max-login-bytes", "-1"], WITH_PASSWORD, "--max-login-bytes needs a number from 4096"),
        (["--max-login-bytes", "4k"], WITH_PASSWORD, "--max-login-bytes needs a number from 4096"),
        (["--max-login-bytes"], WITH_PASSWORD, "--max-login-bytes needs a value"),
        (["--max-statement-memory", "15"], WITH_PASSWORD,
         "--max-statement-memory needs a number of megabytes from 16 to 65536, not '15'"),
        (["--max-prepared-memory", "0"], WITH_PASSWORD, "--max-prepared-memory needs a number of megabytes from 1"),
        (["--max-prepared-memory", "65537"], WITH_PASSWORD, "--max-prepared-memory needs a number of megabytes"),
        (["--port", "65536"], WITH_PASSWORD, "--port needs a number from 0 to 65535"),
        (["--no-such-option"], WITH_PASSWORD, "unknown argument '--no-such-option'"),
    ]

    def test_refused_with_the_reason_and_status_2(self):
        for args, env, message in self.CASES:
            with self.subTest(args=args):
                r = subprocess.run([SERVER, "--port", "0", *args], capture_output=True, text=True, env=env,
                                   timeout=30)
                self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
                self.assertIn(message, r.stderr)
                self.assertNotIn("listening on", r.stdout)

    def test_the_bounds_themselves_are_taken(self):
        for value in ("4096", "1073741824"):
            with self.subTest(value=value):
                proc, line = start(["--max-login-bytes", value])
                try:
                    self.assertTrue(line.startswith("listening on "), line)
                finally:
                    stop(proc)


class Scripts(unittest.TestCase):
    """One script in each encoding, all of it read: a table whose Chinese name and values come back
    through tsql."""
    SCRIPT = ("create table tempdb..科目 (名称 nvarchar(20))\r\nGO\r\n"
              "insert into tempdb..科目 values (N'现金'), (N'银行存款')\r\nGO\r\n")
    ENCODINGS = [("utf-8", b""), ("utf-8", b"\xef\xbb\xbf"), ("utf-16-le", b"\xff\xfe"), ("utf-16-be", b"\xfe\xff")]

    def test_scripts_load_in_every_encoding(self):
        for encoding, bom in self.ENCODINGS:
            with self.subTest(encoding=encoding, bom=bool(bom)), tempfile.TemporaryDirectory() as tmp:
                path = os.path.join(tmp, "script.sql")
                with open(path, "wb") as f:
                    f.write(bom + self.SCRIPT.encode(encoding))
                proc, line = start(["--load", path])
                try:
                    self.assertTrue(line.startswith("listening on "), line)
                    port = line.rsplit(":", 1)[1]
                    out = subprocess.run(["tsql", "-H", "127.0.0.1", "-p", port, "-U", "SA", "-P", PASSWORD],
                                         input="select 名称 from tempdb..科目 order by 名称\ngo\n",
                                         capture_output=True, text=True, timeout=30).stdout
                    self.assertIn("现金", out)
                    self.assertIn("银行存款", out)
                finally:
                    stop(proc)


if __name__ == "__main__":
    unittest.main()
