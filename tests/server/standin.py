"""The stand-in for one test file: started on a free loopback port with its own SA password, ended
by the test, or by its own time limit if the test never gets that far."""
import os
import subprocess


class StandIn:
    def __init__(self, devserver, password, *args, limit=300):
        self.password = password
        self.proc = subprocess.Popen(["timeout", "-k", "5", str(limit), devserver, "--port", "0", *args],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                     env=dict(os.environ, MSSQL_SA_PASSWORD=password))
        line = self.proc.stdout.readline()
        if not line.startswith("listening on "):
            raise RuntimeError("the stand-in did not start: " + line)
        self.port = int(line.strip().rsplit(":", 1)[1])

    def connect(self, **kwargs):
        import pytds  # only the files that talk through pytds need it
        return pytds.connect("127.0.0.1", port=self.port, user="sa", password=self.password,
                             autocommit=True, login_timeout=10, **kwargs)

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=30)
