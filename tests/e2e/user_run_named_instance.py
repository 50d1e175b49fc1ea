#!/usr/bin/python3
"""The user-style check run of user_run.py, typed as 127.0.0.1\\E2E against a stand-in that forces
encryption: the tool finds the port through the stand-in's SQL Server Browser on UDP 1434 and
every connection it opens is encrypted. The lines read back must be the same.

    user_run_named_instance.py BIN_DIR FIXTURE_DIR OUT_DIR

The certificate is made with openssl for the run, so that pytds can read the result over TLS
too. Exits 77 (skipped) where Xvfb or xdotool is missing, as user_run.py does.
"""
import fcntl
import os
import subprocess
import sys
import tempfile

import user_run


def main():
    # Other test runs on this machine may want UDP 1434 too; the C++ tests take the same lock.
    lock = open("/tmp/acctcheck-udp-1434.lock", "a")
    fcntl.flock(lock, fcntl.LOCK_EX)
    with tempfile.TemporaryDirectory(prefix="e2e-tls-") as work:
        cert, key = os.path.join(work, "cert.pem"), os.path.join(work, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=localhost", "-keyout", key, "-out", cert],
                       check=True, capture_output=True)
        return user_run.main(
            server_args=["--instance", "E2E", "--force-encryption", "--tls-cert", cert, "--tls-key", key],
            instance="E2E", tls={"cafile": cert, "validate_host": False})


if __name__ == "__main__":
    sys.exit(main())
