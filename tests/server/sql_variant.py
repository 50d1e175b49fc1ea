#!/usr/bin/python3
"""sql_variant through pytds: each value's bytes on the wire (SSVARIANTTYPE's length, base type
byte, properties and value) for several base types, the values pytds makes of them, what TDS
7.2 and 7.0 clients get instead, and base types kept in a --data file across a restart.

Usage: sql_variant.py DEVSERVER
"""
import datetime
import decimal
import os
import secrets
import struct
import sys
import tempfile
import unittest
import uuid

import pytds
import pytds.tds
import pytds.tds_base
import pytds.tds_types

from standin import StandIn

DEVSERVER = sys.argv.pop(1) if len(sys.argv) > 1 else "acctcheck-devserver"
PASSWORD = "Variant-" + secrets.token_hex(6)

# The bytes each sql_variant value takes on the wire, its 4-byte length first, as pytds reads them.
READ = []
_recording = []
_reader = pytds.tds._TdsReader
_read_fast, _recv = _reader.read_fast, _reader.recv
_variant_read = pytds.tds_types.VariantSerializer.read


def _read_fast_recorded(self, size):
    buf, offset = _read_fast(self, size)
    if _recording:
        _recording[-1] += bytes(buf[offset:self._pos])
    return buf, offset


def _recv_recorded(self, size):
    data = _recv(self, size)
    if _recording:
        _recording[-1] += bytes(data)
    return data


def _variant_read_recorded(self, r):
    _recording.append(b"")
    try:
        return _variant_read(self, r)
    finally:
        READ.append(_recording.pop())


_reader.read_fast = _read_fast_recorded
_reader.recv = _recv_recorded
pytds.tds_types.VariantSerializer.read = _variant_read_recorded

CHINESE_PRC = bytes([0x04, 0x08, 0xD0, 0x00, 0x00])


def variant(base_type, properties, value):
    body = bytes([base_type, len(properties)]) + properties + value
    return struct.pack("<I", len(body)) + body


class SqlVariantTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = StandIn(DEVSERVER, PASSWORD, limit=120)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def setUp(self):
        READ.clear()

    def test_bytes_on_the_wire(self):
        cases = [
            ("cast(16909060 as sql_variant)", variant(0x38, b"", struct.pack("<i", 16909060)), 16909060),
            ("cast(cast(-2 as bigint) as sql_variant)", variant(0x7F, b"", struct.pack("<q", -2)), -2),
            ("cast(cast(1 as bit) as sql_variant)", variant(0x32, b"", b"\x01"), True),
            ("cast(-49586.345e0 as sql_variant)", variant(0x3E, b"", struct.pack("<d", -49586.345)), -49586.345),
            ("cast(cast(12765.76 as decimal(10,2)) as sql_variant)",
             variant(0x6A, bytes([10, 2]), b"\x01" + struct.pack("<Q", 1276576)), decimal.Decimal("12765.76")),
            ("cast(cast(-123.345 as money) as sql_variant)",
             variant(0x3C, b"", struct.pack("<iI", -1, (-1233450) & 0xFFFFFFFF)), decimal.Decimal("-123.345")),
            ("convert(sql_variant, 'test123')",
             variant(0xA7, CHINESE_PRC + struct.pack("<H", 7), b"test123"), "test123"),
            ("cast(cast(N'中' as nchar(2)) as sql_variant)",
             variant(0xEF, CHINESE_PRC + struct.pack("<H", 4), "中 ".encode("utf-16-le")), "中 "),
            ("cast(cast(0x0102 as binary(3)) as sql_variant)",
             variant(0xAD, struct.pack("<H", 3), b"\x01\x02\x00"), b"\x01\x02\x00"),
            ("cast(cast('2003-04-21 17:50:03' as datetime) as sql_variant)",
             variant(0x3D, b"", struct.pack("<iI", (datetime.date(2003, 4, 21) - datetime.date(1900, 1, 1)).days,
                                               (17 * 3600 + 50 * 60 + 3) * 300)),
             datetime.datetime(2003, 4, 21, 17, 50, 3)),
            ("cast(cast('2001-01-01 10:00:00.123' as datetime2(3)) as sql_variant)",
             variant(0x2A, b"\x03", (36000123).to_bytes(4, "little") + (datetime.date(2001, 1, 1).toordinal() - 1).to_bytes(3, "little")),
             datetime.datetime(2001, 1, 1, 10, 0, 0, 123000)),
            ("cast(cast('0DDF3B64-E692-11D1-AB06-00AA00BDD685' as uniqueidentifier) as sql_variant)",
             variant(0x24, b"", uuid.UUID("0DDF3B64-E692-11D1-AB06-00AA00BDD685").bytes_le),
             uuid.UUID("0DDF3B64-E692-11D1-AB06-00AA00BDD685")),
            ("cast(null as sql_variant)", b"\x00\x00\x00\x00", None),
        ]
        with self.server.connect() as conn, conn.cursor() as cur:
            cur.execute("select " + ", ".join(sql for sql, _, _ in cases))
            row = cur.fetchone()
        for (sql, wire, value), got, read in zip(cases, row, READ):
            with self.subTest(sql=sql):
                self.assertEqual(read, wire)
                self.assertEqual(got, value)
        self.assertEqual(len(READ), len(cases))

    def test_a_column_and_its_properties(self):
        with self.server.connect() as conn, conn.cursor() as cur:
            cur.execute("create table #v(id int, v sql_variant)")
            cur.execute("insert into #v values (1, 5), (2, N'abc'), (3, cast(2.5 as decimal(4,2))), (4, null)")
            cur.execute("select id, v, sql_variant_property(v, 'BaseType') from #v order by id")
            self.assertEqual(cur.fetchall(), [(1, 5, "int"), (2, "abc", "nvarchar"),
                                              (3, decimal.Decimal("2.50"), "decimal"), (4, None, None)])
            self.assertEqual(cur.description[1][1], pytds.tds_base.SYBVARIANT)

    def test_tds_7_2_gets_date_and_time_bases_as_text(self):
        with self.server.connect(tds_version=pytds.tds_base.TDS72) as conn, conn.cursor() as cur:
            cur.execute("select cast(cast('2001-01-01 10:00:00.123' as datetime2(3)) as sql_variant), cast(7 as sql_variant)")
            self.assertEqual(cur.fetchone(), ("2001-01-01 10:00:00.123", 7))
        text = "2001-01-01 10:00:00.123".encode("utf-16-le")
        self.assertEqual(READ[0], variant(0xE7, CHINESE_PRC + struct.pack("<H", len(text)), text))

    def test_tds_7_0_gets_nvarchar_text(self):
        # A TDS 7.0 client sends no PRELOGIN, which a server that offers TLS refuses.
        server = StandIn(DEVSERVER, PASSWORD, "--no-encryption", limit=60)
        try:
            with server.connect(tds_version=pytds.tds_base.TDS70) as conn, conn.cursor() as cur:
                cur.execute("select cast(cast(12765.76 as decimal(10,2)) as sql_variant), cast(5 as sql_variant), "
                            "cast(cast('2003-04-21 17:50:03' as datetime) as sql_variant), cast(null as sql_variant)")
                self.assertEqual(cur.fetchone(), ("12765.76", "5", "2003-04-21 17:50:03.000", None))
                self.assertEqual(cur.description[0][1], pytds.tds_base.XSYBNVARCHAR)
        finally:
            server.stop()
        self.assertEqual(READ, [])


class DataFileTest(unittest.TestCase):
    def test_base_types_survive_a_restart(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "variants.db")
            server = StandIn(DEVSERVER, PASSWORD, "--data", path, limit=60)
            try:
                with server.connect() as conn, conn.cursor() as cur:
                    cur.execute("create table kept(id int, v sql_variant)")
                    cur.execute("insert into kept values (1, cast(1.5 as numeric(9,3))), (2, cast('x' as char(3))), "
                                "(3, cast('2001-02-03' as date)), (4, 0x0A)")
            finally:
                server.stop()
            server = StandIn(DEVSERVER, PASSWORD, "--data", path, limit=60)
            try:
                with server.connect() as conn, conn.cursor() as cur:
                    cur.execute("select id, v, sql_variant_property(v, 'BaseType'), sql_variant_property(v, 'MaxLength') "
                                "from kept order by id")
                    self.assertEqual(cur.fetchall(), [(1, decimal.Decimal("1.500"), "numeric", 5),
                                                      (2, "x  ", "char", 3),
                                                      (3, datetime.date(2001, 2, 3), "date", 3),
                                                      (4, b"\x0a", "varbinary", 1)])
            finally:
                server.stop()


if __name__ == "__main__":
    unittest.main()
