#!/usr/bin/python3
"""time, datetime2 and datetimeoffset through pytds: values come back to the 100 ns tick at their
column's scale (read off the wire, below pytds's conversion to Python's microseconds), parameters
by RPC keep their microseconds and offsets, and a TDS 7.2 client gets the values as nvarchar
text as SQL Server sends them to one.

Usage: time_types.py DEVSERVER
"""
import datetime
import secrets
import sys
import unittest

import pytds
import pytds.tds_base
import pytds.tds_types

from standin import StandIn

DEVSERVER = sys.argv.pop(1) if len(sys.argv) > 1 else "acctcheck-devserver"
PASSWORD = "Times-" + secrets.token_hex(6)

# The time parts pytds reads, in nanoseconds, before it cuts them to microseconds.
READ = []
_read_time = pytds.tds_types.BaseDateTime73Serializer._read_time


def _recording_read_time(r, size, prec):
    t = _read_time(r, size, prec)
    READ.append(t.nsec)
    return t


pytds.tds_types.BaseDateTime73Serializer._read_time = staticmethod(_recording_read_time)


def nanoseconds(hours, minutes, seconds, ticks):
    return ((hours * 60 + minutes) * 60 + seconds) * 10 ** 9 + ticks * 100


class TimeTypesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = StandIn(DEVSERVER, PASSWORD, limit=120)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def setUp(self):
        READ.clear()

    def test_values_come_back_to_the_tick(self):
        with self.server.connect() as conn, conn.cursor() as cur:
            cur.execute("select cast('2015-03-14 15:26:53.5897932' as datetime2), "
                        "cast('15:26:53.5897932' as time), "
                        "cast('2015-03-14 15:26:53.5897932 +05:30' as datetimeoffset), "
                        "cast('2015-03-14 15:26:53.5897932' as datetime2(4))")
            d2, t, dto, d4 = cur.fetchone()
        # datetimeoffset goes as UTC: 09:56:53 at +05:30.
        self.assertEqual(READ, [nanoseconds(15, 26, 53, 5897932), nanoseconds(15, 26, 53, 5897932),
                                nanoseconds(9, 56, 53, 5897932), nanoseconds(15, 26, 53, 5898000)])
        self.assertEqual(d2, datetime.datetime(2015, 3, 14, 15, 26, 53, 589793))
        self.assertEqual(t, datetime.time(15, 26, 53, 589793))
        self.assertEqual(dto.utcoffset(), datetime.timedelta(hours=5, minutes=30))
        self.assertEqual(dto.replace(tzinfo=None), datetime.datetime(2015, 3, 14, 15, 26, 53, 589793))
        self.assertEqual(d4, datetime.datetime(2015, 3, 14, 15, 26, 53, 589800))

    def test_parameters_keep_microseconds_and_offsets(self):
        tz = pytds.tz.FixedOffsetTimezone(-330)
        with self.server.connect() as conn, conn.cursor() as cur:
            cur.execute("create table #p(d2 datetime2(6), t time(7), dto datetimeoffset(7))")
            cur.execute("insert into #p values (%s, %s, %s)",
                        (datetime.datetime(2015, 3, 14, 15, 26, 53, 589793),
                         datetime.time(23, 59, 59, 999999),
                         datetime.datetime(2001, 1, 1, 1, 2, 3, 456789, tzinfo=tz)))
            cur.execute("select convert(varchar(40), d2, 121), convert(varchar(40), t, 114), "
                        "convert(varchar(40), dto, 121), convert(varchar(40), dto, 127) from #p")
            self.assertEqual(cur.fetchone(), ("2015-03-14 15:26:53.589793", "23:59:59.9999990",
                                              "2001-01-01 01:02:03.4567890 -05:30",
                                              "2001-01-01T06:32:03.4567890Z"))

    def test_tds_7_2_gets_text(self):
        with self.server.connect(tds_version=pytds.tds_base.TDS72) as conn, conn.cursor() as cur:
            cur.execute("select cast('2015-03-14 15:26:53.5897932' as datetime2), "
                        "cast('15:26:53.5' as time(3)), cast('2015-03-14' as date), "
                        "cast('2015-03-14 15:26:53 -08:00' as datetimeoffset(0))")
            self.assertEqual(cur.fetchone(), ("2015-03-14 15:26:53.5897932", "15:26:53.500", "2015-03-14",
                                              "2015-03-14 15:26:53 -08:00"))


if __name__ == "__main__":
    unittest.main()
