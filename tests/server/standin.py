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


def read_cursor_tables():
    """Teaches pytds the TABNAME and COLINFO tokens SQL Server sends with a cursor's columns, which
    it does not know: each session keeps the last ones as `browse`, a list of table names and, per
    column, (its table's place in that list or 0, its COLINFO status, its name in the table)."""
    from pytds import tds

    def tabname(session):
        r, tables = session._reader, []
        left = r.get_usmallint()
        while left > 0:
            parts, name = r.get_byte(), []
            left -= 1
            for _ in range(parts):
                length = r.get_usmallint()
                name.append(r.read_ucs2(length))
                left -= 2 + 2 * length
            tables.append(".".join(name))
        session.browse = (tables, [])

    def colinfo(session):
        r, columns = session._reader, []
        left = r.get_usmallint()
        while left > 0:
            _, table, status = r.get_byte(), r.get_byte(), r.get_byte()
            left -= 3
            real = ""
            if status & 0x20:
                length = r.get_byte()
                real = r.read_ucs2(length)
                left -= 1 + 2 * length
            columns.append((table, status, real))
        session.browse = (getattr(session, "browse", ([], []))[0], columns)

    tds._token_map[0xA4] = tabname
    tds._token_map[0xA5] = colinfo
