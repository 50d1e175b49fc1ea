#!/usr/bin/python3
"""A connection reset, both ways a client asks for one: sp_reset_connection by RPC, and the
RESETCONNECTION (0x08) / RESETCONNECTIONSKIPTRAN (0x10) bits of a request's first packet. Each
case leaves a transaction, a #table, SET options (DATEFORMAT among them) and another database behind, resets, and checks
what is left; the reply to a reset request must open with ENVCHANGE type 18.

Usage: reset_connection.py DEVSERVER
"""
import secrets
import struct
import sys
import unittest

import pytds
import pytds.tds

from standin import StandIn

DEVSERVER = sys.argv.pop(1) if len(sys.argv) > 1 else "acctcheck-devserver"
PASSWORD = "Reset-" + secrets.token_hex(6)


class HeaderBits:
    """Wraps pytds's packet header so that the next request's first packet carries extra status
    bits, and keeps the first bytes of every reply's first packet."""

    def __init__(self, real):
        self.real = real
        self.size = real.size
        self.pending = 0
        self.replies = []

    def pack_into(self, buf, offset, type_, status, *rest):
        status |= self.pending
        self.pending = 0
        self.real.pack_into(buf, offset, type_, status, *rest)

    def unpack_from(self, buf, offset=0):
        fields = self.real.unpack_from(buf, offset)
        self.replies.append(bytes(buf[offset + self.size:offset + self.size + 6]))
        return fields


HEADER = HeaderBits(pytds.tds._header)
pytds.tds._header = HEADER


class Server(StandIn):
    def __init__(self):
        super().__init__(DEVSERVER, PASSWORD, limit=120)


RESET_ENVCHANGE = bytes([0xE3, 0x03, 0x00, 0x12, 0x00, 0x00])
STATE = ("select @@trancount, object_id('tempdb..#left'), @@datefirst, datepart(dy, '01/02/03'), @@options & 512, "
         "db_name(), (select count(*) from kept)")


class ResetTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Server()
        with cls.server.connect() as c, c.cursor() as cur:
            cur.execute("create database resetdb")
            cur.execute("create table resetdb.dbo.kept (i int)")

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def leave_state(self, cur):
        cur.execute("create table #left (i int)")
        cur.execute("set datefirst 1 set dateformat dmy set nocount on")
        cur.execute("use resetdb")
        cur.execute("begin transaction insert into kept values (1)")

    def reset_by_bits(self, cur, bits):
        HEADER.pending = bits
        HEADER.replies.clear()
        cur.execute("select 1")
        self.assertEqual(cur.fetchall(), [(1,)])

    def test_cases(self):
        # (how, the state after it: trancount, #left gone, datefirst, '01/02/03' read as mdy,
        # nocount, database, rows kept)
        cases = [
            ("rpc", (0, None, 7, 2, 0, "master")),
            ("bit", (0, None, 7, 2, 0, "master")),
            ("skiptran", (1, None, 7, 2, 0, "master")),
        ]
        for how, want in cases:
            with self.subTest(how=how), self.server.connect() as c, c.cursor() as cur:
                self.leave_state(cur)
                if how == "rpc":
                    HEADER.replies.clear()
                    cur.callproc("sp_reset_connection")
                else:
                    self.reset_by_bits(cur, 0x08 if how == "bit" else 0x10)
                cur.execute(STATE.replace("from kept", "from resetdb.dbo.kept"))
                got = cur.fetchone()
                self.assertIn(RESET_ENVCHANGE, HEADER.replies)
                self.assertEqual(tuple(got[:6]), want)
                # The rolled-back insert is gone; the kept transaction still holds it.
                self.assertEqual(got[6], 1 if how == "skiptran" else 0)
                if how == "skiptran":
                    cur.execute("rollback")

    def test_a_request_without_the_bits_is_not_reset(self):
        with self.server.connect() as c, c.cursor() as cur:
            cur.execute("create table #left (i int) set datefirst 3")
            HEADER.replies.clear()
            cur.execute("select case when object_id('tempdb..#left') is null then 0 else 1 end, @@datefirst")
            self.assertNotIn(RESET_ENVCHANGE, HEADER.replies)
            self.assertEqual(cur.fetchall(), [(1, 3)])


if __name__ == "__main__":
    unittest.main(verbosity=2)
