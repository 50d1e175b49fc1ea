#!/usr/bin/python3
"""What a session knows of a table after the table changed: the session keeps what it read of
the catalog while nothing changed it, so each change must reach its next statement — another
session's once committed (and not before), its own at once, and a rollback's undoing too.

Usage: catalog_changes.py DEVSERVER
"""
import secrets
import sys
import unittest

import pytds

from standin import StandIn

DEVSERVER = sys.argv.pop(1) if len(sys.argv) > 1 else "acctcheck-devserver"
PASSWORD = "Catalog-" + secrets.token_hex(6)


class CatalogChangesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = StandIn(DEVSERVER, PASSWORD, limit=120)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def setUp(self):
        self.a = self.server.connect()
        self.b = self.server.connect()
        self.ca, self.cb = self.a.cursor(), self.b.cursor()
        self.ca.execute("if object_id('tempdb..##t') is not null drop table ##t")
        self.ca.execute("create table ##t(i int)")
        self.ca.execute("insert into ##t values (1)")
        self.assertEqual(self.columns(self.ca), ["i"])  # read, and so kept

    def tearDown(self):
        try:
            self.a.rollback()
            self.ca.execute("if object_id('tempdb..##t') is not null drop table ##t")
        finally:
            self.a.close()
            self.b.close()

    @staticmethod
    def columns(cur):
        cur.execute("select * from ##t")
        cur.fetchall()
        return [d[0] for d in cur.description]

    def test_another_sessions_committed_changes_reach_the_next_statement(self):
        cases = [
            ("alter table ##t add j int", ["i", "j"]),
            ("alter table ##t drop column j", ["i"]),
            ("drop table ##t; create table ##t(k varchar(3), i int)", ["k", "i"]),
        ]
        for change, expected in cases:
            with self.subTest(change=change):
                self.cb.execute(change)
                self.assertEqual(self.columns(self.ca), expected)

    def test_an_uncommitted_change_of_another_session_stays_unseen(self):
        self.cb.execute("begin transaction")
        self.cb.execute("alter table ##t add j int")
        self.assertEqual(self.columns(self.ca), ["i"])
        self.cb.execute("commit")
        self.assertEqual(self.columns(self.ca), ["i", "j"])

    def test_own_changes_and_their_undoing(self):
        self.ca.execute("begin transaction")
        self.ca.execute("alter table ##t add j int")
        self.assertEqual(self.columns(self.ca), ["i", "j"])
        self.ca.execute("save transaction s")
        self.ca.execute("alter table ##t add k int")
        self.assertEqual(self.columns(self.ca), ["i", "j", "k"])
        self.ca.execute("rollback transaction s")
        self.assertEqual(self.columns(self.ca), ["i", "j"])
        self.ca.execute("rollback")
        self.assertEqual(self.columns(self.ca), ["i"])
        with self.assertRaises(pytds.ProgrammingError) as e:
            self.ca.execute("select j from ##t")
        self.assertEqual(e.exception.number, 207)

    def test_identity_goes_on_from_the_last_value_either_session_took(self):
        self.ca.execute("create table ##n(id int identity(1, 1), v int)")
        try:
            for v in range(6):
                (self.ca if v % 2 else self.cb).execute("insert into ##n(v) values (%s)", (v,))
            self.ca.execute("select id, v from ##n order by id")
            self.assertEqual([tuple(r) for r in self.ca.fetchall()], [(v + 1, v) for v in range(6)])
        finally:
            self.ca.execute("drop table ##n")

if __name__ == "__main__":
    unittest.main()
