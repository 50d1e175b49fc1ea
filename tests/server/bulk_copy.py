#!/usr/bin/python3
"""freebcp against the stand-in: a table of every stored type copied out, into an empty twin and
out again gives the same bytes, in character (-c) and in native (-n) format; the load's options (KEEPIDENTITY, CHECK_CONSTRAINTS, KEEP_NULLS)
act as SQL Server's do; a load that breaks a key leaves no row behind.

Usage: bulk_copy.py DEVSERVER
"""
import os
import secrets
import subprocess
import sys
import tempfile
import unittest

from standin import StandIn

DEVSERVER = sys.argv.pop(1) if len(sys.argv) > 1 else "acctcheck-devserver"
PASSWORD = "Bcp-" + secrets.token_hex(6)

COLUMNS = ("id int not null primary key, fbit bit, ftiny tinyint, fsmall smallint, fbig bigint, "
           "fdec decimal(18,4), fnum numeric(9,0), fmoney money, fsmallmoney smallmoney, ffloat float, "
           "freal real, fdate date, ftime time(3), fdt datetime, fsdt smalldatetime, fdt2 datetime2(3), "
           "fchar char(6), fvarchar varchar(40), fnchar nchar(4), fnvarchar nvarchar(40), ftext text, "
           "fntext ntext, fbin binary(3), fvarbin varbinary(20), fimage image, fmax varchar(max), "
           "fguid uniqueidentifier")

# freebcp's native format cannot carry every value back in: it reads a NULL of a fixed-size
# type as that many bytes, a date as its 3 bytes where it wrote 16, text as the server's code
# page or as UCS-2 where it wrote UTF-8, and it writes a time or datetime2 without its time of
# day. Native copies take the other columns, in the row of ASCII text without NULLs.
NATIVE_COLUMNS = ", ".join(c for c in COLUMNS.split(", ") if c.split()[1] not in (
    "date", "time(3)", "datetime2(3)", "nchar(4)", "nvarchar(40)", "ntext"))

ROWS = [
    "1, 1, 255, -32768, 9223372036854775807, 12345678901234.5678, 123456789, 922337203685477.5807, "
    "-214748.3648, 1.5e300, 3.25, '2024-02-29', '23:59:59.997', '2024-01-02 03:04:05.123', "
    "'2024-01-02 03:04', '2000-01-01 00:00:00.001', 'ab', '借方 贷方', N'现金', N'应收账款 O''Hara', "
    "'long text', N'长文本', 0x0102ff, 0x00ff00, 0xdeadbeef, replicate('x', 5000), "
    "'6F9619FF-8B86-D011-B42D-00C04FC964FF'",
    "2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
    "NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL",
    "3, 0, 0, 0, -1, -0.0001, 0, 0, 0, -2.5, 0, '1900-01-01', '00:00:00', '1753-01-01', '1900-01-01', "
    "'9999-12-31 23:59:59.999', 'x', 'a|b', N'', N'no tab', 'x', N'y', 0x00, 0x01, 0x02, 'm', "
    "'00000000-0000-0000-0000-000000000000'",
]


class Server(StandIn):
    def __init__(self):
        super().__init__(DEVSERVER, PASSWORD)

    def sql(self, text):
        r = subprocess.run(["tsql", "-H", "127.0.0.1", "-p", str(self.port), "-U", "SA", "-P", PASSWORD],
                           input=text + "\ngo\n", capture_output=True, text=True, timeout=60)
        return r.stdout + r.stderr

    def bcp(self, table, direction, path, *options, form="-c"):
        r = subprocess.run(["freebcp", "bulkdb.dbo." + table, direction, path, "-S",
                            "127.0.0.1:%d" % self.port, "-U", "SA", "-P", PASSWORD, form, *options],
                           capture_output=True, text=True, timeout=120)
        return r.stdout + r.stderr


class BulkCopy(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Server()
        cls.dir = tempfile.TemporaryDirectory()
        out = cls.server.sql("create database bulkdb\ngo\nuse bulkdb\ngo\n"
                             "create table every_type (%s)\ngo\n" % COLUMNS
                             + "create table every_type_copy (%s)\ngo\n" % COLUMNS
                             + "".join("create table every_type_%s (%s)\ngo\n" % (t, NATIVE_COLUMNS) for t in ("filled", "native"))
                             + "".join("insert into every_type values (%s)\ngo\n" % r for r in ROWS)
                             + "insert into every_type_filled select %s from every_type where id = 3\ngo\n"
                             % ", ".join(c.split()[0] for c in NATIVE_COLUMNS.split(", "))
                             + "create table ident (id int identity(100, 1) primary key, v int check (v > 0), "
                               "d int null default 7)\ngo\n")
        assert "Msg" not in out, out

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        cls.dir.cleanup()

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def count(self, query):
        out = self.server.sql("use bulkdb\ngo\n" + query)
        return [line for line in out.splitlines() if line.strip().lstrip("-").isdigit()]

    def round_trip(self, source, copy, form, with_values, compared):
        a, b = self.path(copy + ".a.dat"), self.path(copy + ".b.dat")
        rows = "%s rows copied" % self.count("select count(*) from " + source)[0]
        self.assertIn(rows, self.server.bcp(source, "out", a, form=form))
        self.assertIn(rows, self.server.bcp(copy, "in", a, form=form))
        self.assertIn(rows, self.server.bcp(copy, "out", b, form=form))
        with open(a, "rb") as first, open(b, "rb") as second:
            self.assertEqual(first.read(), second.read())
        # The rows with values hold them in the copy as well.
        same = "".join(" and c.%s = e.%s" % (name, name) for name in compared)
        self.assertEqual(self.count("select count(*) from every_type e join %s c on c.id = e.id%s" % (copy, same)),
                         [with_values])

    def test_every_type_round_trip_is_byte_for_byte(self):
        # Row 2 is all NULL.
        self.round_trip("every_type", "every_type_copy", "-c", "2", ("fnvarchar", "fdt", "fmax", "fimage", "fguid"))

    def test_native_format_round_trip_is_byte_for_byte(self):
        # freebcp -n takes each column's type from "SET FMTONLY ON select * from t SET FMTONLY
        # OFF": the SELECT's columns must be the reply's last result.
        self.round_trip("every_type_filled", "every_type_native", "-n", "1",
                        ("fvarchar", "fdt", "fdec", "ffloat", "fmax", "fimage", "fguid"))

    def test_text_goes_in_and_out_in_each_columns_code_page(self):
        # freebcp converts each column's text to the code page of the collation the server
        # reported for it, but names the connection's collation for them all; the bytes
        # stored are the column's own code page's, and a copy out gives the same text back.
        out = self.server.sql("use bulkdb\ngo\ncreate table latin (id int, l varchar(10) collate Latin1_General_CI_AS, "
                              "c char(5) collate Latin1_General_CI_AS, t text collate Latin1_General_CI_AS, "
                              "z varchar(10), n nvarchar(10))\ngo\n")
        self.assertNotIn("Msg", out)
        line = "1\tniño\tcafé\tÀ bientôt\t借方\tniño 借方\n"
        with open(self.path("latin.dat"), "w", encoding="utf-8") as f:
            f.write(line)
        self.assertIn("1 rows copied", self.server.bcp("latin", "in", self.path("latin.dat")))
        self.assertEqual(self.count("select count(*) from latin where cast(l as varbinary(10)) = 0x6e69f16f "
                                    "and cast(c as varbinary(10)) = 0x636166e920 and datalength(t) = 9 "
                                    "and cast(z as varbinary(10)) = 0xbde8b7bd "
                                    "and n = N'niño 借方'"), ["1"])
        self.assertIn("1 rows copied", self.server.bcp("latin", "out", self.path("latin.out")))
        with open(self.path("latin.out"), encoding="utf-8") as f:
            self.assertEqual(f.read(), line.replace("café", "café "))

    def test_options_act_as_sql_server_has_them(self):
        with open(self.path("ident.dat"), "w") as f:
            f.write("5\t-1\t\n6\t2\t3\n")
        # Without KEEPIDENTITY the ids are new; without CHECK_CONSTRAINTS v = -1 goes in; without
        # KEEP_NULLS the empty (NULL) d takes its default.
        self.assertIn("2 rows copied", self.server.bcp("ident", "in", self.path("ident.dat")))
        self.assertEqual(self.count("select id * 1000 + d from ident where v = -1"), ["100007"])
        # With CHECK_CONSTRAINTS the row with v = -1 fails the load, and nothing of it stays.
        out = self.server.bcp("ident", "in", self.path("ident.dat"), "-h", "CHECK_CONSTRAINTS")
        self.assertIn("547", out)
        self.assertEqual(self.count("select count(*) from ident"), ["2"])
        # With KEEPIDENTITY (-E) the file's ids are kept; KEEP_NULLS keeps the NULL.
        self.assertIn("2 rows copied", self.server.bcp("ident", "in", self.path("ident.dat"), "-E", "-h", "KEEP_NULLS"))
        self.assertEqual(self.count("select count(*) from ident where id in (5, 6) and (id = 6 or d is null)"), ["2"])
        # The same ids again break the primary key: the load goes back whole.
        out = self.server.bcp("ident", "in", self.path("ident.dat"), "-E")
        self.assertIn("2627", out)
        self.assertEqual(self.count("select count(*) from ident"), ["4"])


if __name__ == "__main__":
    unittest.main()
