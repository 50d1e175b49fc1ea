#!/usr/bin/python3
"""Server cursors through pytds's RPC by name, for what the FreeTDS programs do not send: the
prepared forms (sp_cursorprepare, sp_cursorexecute, sp_cursorprepexec, sp_cursorunprepare), the
options SQL Server reports back, fetches that run off either end, a statement that is no single
SELECT, positioned changes by sp_cursor (to a row that has a twin, and to the tables of a join,
where the table named or else the first of FROM is the one changed), and what a refetch shows:
a keyset cursor's rows as they stand now, deleted ones as holes (ROWSTAT 2), a static one's as
they were.
Usage: cursors.py DEVSERVER
"""
import secrets
import sys
import unittest

import pytds

from standin import StandIn, read_cursor_tables

DEVSERVER = sys.argv.pop(1) if len(sys.argv) > 1 else "acctcheck-devserver"
PASSWORD = "Cur-" + secrets.token_hex(6)
KEYSET, DYNAMIC, FORWARD_ONLY, STATIC, PARAMETERIZED = 0x1, 0x2, 0x4, 0x8, 0x1000
READ_ONLY, OPTIMISTIC = 0x1, 0x4
FIRST, NEXT, PREV, LAST, ABSOLUTE, RELATIVE, REFRESH, INFO = 0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x80, 0x100
SUCCEEDED, MISSING = 1, 2  # ROWSTAT, the hidden last column


def out(value=None):
    return pytds.output(value=value, param_type=int)


class Cursors(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        read_cursor_tables()
        cls.server = StandIn(DEVSERVER, PASSWORD)
        cls.conn = cls.server.connect()
        with cls.conn.cursor() as cur:
            cur.execute("create table accounts (code int primary key, name nvarchar(20))")
            cur.execute("insert into accounts values (1001, N'现金'), (1002, N'银行存款'), (1122, N'应收账款'),"
                        " (2202, N'应付账款'), (4001, N'实收资本')")

    @classmethod
    def tearDownClass(cls):
        cls.conn.close()
        cls.server.stop()

    def call(self, procedure, *params):
        """The rows of the call's result set (None without one) and its OUTPUT values by position;
        one dict for parameters: their names and values."""
        cur = self.conn.cursor()
        cur.callproc(procedure, params[0] if len(params) == 1 and isinstance(params[0], dict) else params)
        rows = cur.fetchall() if cur.description else None
        while cur.nextset():
            pass
        # pytds keeps OUTPUT values by the position the server names, which need not be contiguous.
        cur._session.complete_rpc()
        outputs = {k: p.value for k, p in cur._session.output_params.items()}
        cur.close()
        return rows, outputs

    def open(self, statement, scroll=KEYSET, concurrency=READ_ONLY):
        rows, outputs = self.call("sp_cursoropen", out(), statement, out(scroll), out(concurrency), out())
        return outputs

    def test_open_reports_the_type_it_gives_and_the_row_count(self):
        cases = [  # asked, given, row count
            (KEYSET, KEYSET, 5), (STATIC, STATIC, 5), (DYNAMIC, KEYSET, 5), (FORWARD_ONLY, FORWARD_ONLY, -1)]
        for asked, given, count in cases:
            with self.subTest(asked=asked):
                outputs = self.open("select code, name from accounts order by code", asked)
                self.assertNotEqual(outputs[0], 0)
                self.assertEqual((outputs[2], outputs[3], outputs[4]), (given, READ_ONLY, count))
                self.call("sp_cursorclose", outputs[0])

    def test_fetches_move_as_sql_server_moves_them(self):
        handle = self.open("select code from accounts order by code")[0]
        cases = [  # fetch type, row number, rows asked, codes fetched
            (NEXT, 0, 2, [1001, 1002]), (NEXT, 0, 2, [1122, 2202]), (NEXT, 0, 2, [4001]),
            (NEXT, 0, 2, []), (PREV, 0, 2, [2202, 4001]), (FIRST, 0, 3, [1001, 1002, 1122]),
            (PREV, 0, 3, []), (LAST, 0, 2, [2202, 4001]), (ABSOLUTE, -2, 1, [2202]),
            (ABSOLUTE, 9, 1, []), (RELATIVE, -3, 2, [1122, 2202]), (RELATIVE, -9, 1, []),
            (ABSOLUTE, 2, 1, [1002])]
        for fetch, rownum, nrows, codes in cases:
            with self.subTest(fetch=fetch, rownum=rownum):
                rows, _ = self.call("sp_cursorfetch", handle, fetch, rownum, nrows)
                self.assertEqual([r[0] for r in rows], codes)
        _, info = self.call("sp_cursorfetch", handle, INFO, out(), out())
        self.assertEqual((info[2], info[3]), (2, 5))
        self.call("sp_cursorclose", handle)
        with self.assertRaises(pytds.OperationalError):
            self.call("sp_cursorfetch", handle, NEXT, 0, 1)

    def test_prepared_cursor_opens_again_with_new_values(self):
        statement = "select name from accounts where code > @P1 order by code"
        _, prepared = self.call("sp_cursorprepare", out(), "@P1 int", statement, 0, out(KEYSET | PARAMETERIZED),
                                out(READ_ONLY))
        for above, names in [(2000, ["应付账款", "实收资本"]), (4000, ["实收资本"])]:
            with self.subTest(above=above):
                _, opened = self.call("sp_cursorexecute", prepared[0], out(), out(KEYSET | PARAMETERIZED),
                                      out(READ_ONLY), out(), above)
                self.assertEqual(opened[4], len(names))
                rows, _ = self.call("sp_cursorfetch", opened[1], NEXT, 0, 10)
                self.assertEqual([r[0] for r in rows], names)
                self.call("sp_cursorclose", opened[1])
        self.call("sp_cursorunprepare", prepared[0])
        with self.assertRaises(pytds.OperationalError):
            self.call("sp_cursorexecute", prepared[0], out(), out(), out(), out(), 1)

    def test_prepexec_gives_both_handles(self):
        _, outputs = self.call("sp_cursorprepexec", out(), out(), "@P1 int", "select code from accounts where code = @P1",
                               0, out(STATIC | PARAMETERIZED), out(READ_ONLY), out(), 1122)
        self.assertNotEqual(outputs[0], 0)
        self.assertEqual((outputs[5], outputs[7]), (STATIC | PARAMETERIZED, 1))
        rows, _ = self.call("sp_cursorfetch", outputs[1], FIRST, 0, 1)
        self.assertEqual([r[0] for r in rows], [1122])

    def test_a_statement_that_is_no_single_select_runs_without_a_cursor(self):
        outputs = self.open("select 1 select 2")
        self.assertEqual(outputs[0], 0)

    def test_positioned_delete_leaves_a_twin_row_alone(self):
        with self.conn.cursor() as cur:
            cur.execute("create table #twins (k int, note varchar(10))")
            cur.execute("insert into #twins values (1, 'a'), (2, 'b'), (2, 'b')")
        handle = self.open("select k, note from #twins order by k", KEYSET, OPTIMISTIC)[0]
        self.call("sp_cursorfetch", handle, FIRST, 0, 3)
        self.call("sp_cursor", handle, 2, 2, "")
        self.call("sp_cursor", handle, 2, 1, "")
        with self.conn.cursor() as cur:
            cur.execute("select k, note from #twins order by k")
            self.assertEqual(cur.fetchall(), [(2, "b")])

    def open_join(self):
        """A cursor over a join whose two lines of one voucher look alike, standing on both."""
        with self.conn.cursor() as cur:
            cur.execute("if object_id('tempdb..#lines') is not null drop table #lines")
            cur.execute("if object_id('tempdb..#vouchers') is not null drop table #vouchers")
            cur.execute("create table #vouchers (id int, memo varchar(10))")
            cur.execute("create table #lines (voucher int, amount int, note varchar(10))")
            cur.execute("insert into #vouchers values (1, 'rent'), (2, 'fees')")
            cur.execute("insert into #lines values (1, 10, 'x'), (1, 10, 'x'), (2, 30, 'y')")
        handle = self.open("select v.memo, l.amount as amt, l.note from #vouchers v, #lines l"
                           " where l.voucher = v.id order by v.id", DYNAMIC, OPTIMISTIC)[0]
        self.call("sp_cursorfetch", handle, FIRST, 0, 3)
        return handle

    def contents(self):
        with self.conn.cursor() as cur:
            cur.execute("select id, memo from #vouchers order by id")
            vouchers = cur.fetchall()
            cur.execute("select voucher, amount, note from #lines order by voucher, amount, note")
            return vouchers, cur.fetchall()

    def test_positioned_changes_on_a_join_go_to_one_table_and_one_row(self):
        vouchers = [(1, "rent"), (2, "fees")]
        lines = [(1, 10, "x"), (1, 10, "x"), (2, 30, "y")]
        cases = [  # sp_cursor's parameters after the handle, then the tables after, or the error
            ("update a line by the cursor's name of its column", {"@optype": 1, "@rownum": 2, "@table": "#lines",
             "@amt": 11}, (vouchers, [(1, 10, "x"), (1, 11, "x"), (2, 30, "y")])),
            ("update a line by the table's name of its column", {"@optype": 1, "@rownum": 1, "@table": "#lines",
             "@amount": 12, "@note": "z"}, (vouchers, [(1, 10, "x"), (1, 12, "z"), (2, 30, "y")])),
            ("update without a table: the first of FROM", {"@optype": 1, "@rownum": 3, "@table": "",
             "@memo": "dues"}, ([(1, "rent"), (2, "dues")], lines)),
            ("a column the table named lacks", {"@optype": 1, "@rownum": 1, "@table": "#vouchers", "@amt": 5},
             "Invalid column name 'amount'"),
            ("delete a line", {"@optype": 2, "@rownum": 1, "@table": "#lines"}, (vouchers, lines[1:])),
            ("delete without a table: the voucher", {"@optype": 2, "@rownum": 3, "@table": ""},
             ([(1, "rent")], lines)),
        ]
        for name, params, after in cases:
            with self.subTest(name):
                handle = self.open_join()
                if isinstance(after, str):
                    with self.assertRaisesRegex(pytds.ProgrammingError, after):
                        self.call("sp_cursor", {"@cursor": handle, **params})
                    after = (vouchers, lines)
                else:
                    self.call("sp_cursor", {"@cursor": handle, **params})
                self.assertEqual(self.contents(), after)
                self.call("sp_cursorclose", handle)

    def test_a_join_cursor_tells_where_its_columns_are_from(self):
        handle = self.open_join()
        cur = self.conn.cursor()
        cur.callproc("sp_cursorfetch", (handle, FIRST, 0, 1))
        cur.fetchall()
        tables, columns = cur._session.browse
        cur.close()
        # A temporary table by its name in tempdb, which the client may send back.
        self.assertEqual([t.split("_")[0] for t in tables], ["#vouchers", "#lines"])
        self.assertEqual([(t, real) for t, _, real in columns[:3]], [(1, ""), (2, "amount"), (2, "")])
        self.assertEqual(len(columns), 4)
        self.assertTrue(columns[3][1] & 0x10, "ROWSTAT is hidden")
        self.call("sp_cursorclose", handle)

    def test_a_refetch_shows_what_other_sessions_committed(self):
        other = self.server.connect()
        cases = [  # scroll type asked, the rows a refetch gives (code, name, ROWSTAT)
            (KEYSET, [(1, "cash", SUCCEEDED), (2, "bank", MISSING), (3, "sales tax", SUCCEEDED)]),
            (DYNAMIC, [(1, "cash", SUCCEEDED), (2, "bank", MISSING), (3, "sales tax", SUCCEEDED)]),
            (STATIC, [(1, "cash", SUCCEEDED), (2, "bank", SUCCEEDED), (3, "tax", SUCCEEDED)]),
        ]
        for scroll, refetched in cases:
            with self.subTest(scroll=scroll), other.cursor() as cur:
                cur.execute("if object_id('ledger') is not null drop table ledger")
                cur.execute("create table ledger (code int not null, name varchar(20) not null)")
                cur.execute("insert into ledger values (1, 'cash'), (2, 'bank'), (3, 'tax')")
                handle = self.open("select code, name from ledger order by code", scroll, OPTIMISTIC)[0]
                rows, _ = self.call("sp_cursorfetch", handle, FIRST, 0, 3)
                self.assertEqual([tuple(r) for r in rows], [(1, "cash", 1), (2, "bank", 1), (3, "tax", 1)])
                cur.execute("update ledger set name = 'sales tax' where code = 3")
                cur.execute("delete from ledger where code = 2")
                cur.execute("insert into ledger values (4, 'stock')")
                with self.assertRaisesRegex(pytds.OperationalError, "Optimistic concurrency check failed"):
                    self.call("sp_cursor", handle, 1, 2, "", 2, "banks")
                for fetch in (REFRESH, FIRST):
                    rows, _ = self.call("sp_cursorfetch", handle, fetch, 0, 3)
                    self.assertEqual([tuple(r) for r in rows], refetched)
                rows, _ = self.call("sp_cursorfetch", handle, NEXT, 0, 3)
                self.assertEqual(rows, [], "the rows are those of the open")
                self.call("sp_cursorclose", handle)
        other.close()

    def test_a_refetch_keeps_the_values_the_statement_was_opened_with(self):
        _, opened = self.call("sp_cursoropen", out(), "select code, @P1 as year from accounts where code < @P2"
                              " order by code", out(KEYSET | PARAMETERIZED), out(READ_ONLY), out(),
                              "@P1 int, @P2 int", 2024, 2000)
        rows, _ = self.call("sp_cursorfetch", opened[0], FIRST, 0, 5)
        self.assertEqual([tuple(r) for r in rows], [(1001, 2024, SUCCEEDED), (1002, 2024, SUCCEEDED),
                                                    (1122, 2024, SUCCEEDED)])
        self.call("sp_cursorclose", opened[0])

    def test_a_row_deleted_through_the_cursor_comes_back_as_a_hole(self):
        with self.conn.cursor() as cur:
            cur.execute("create table #journal (n int, memo varchar(10))")
            cur.execute("insert into #journal values (1, 'a'), (2, 'b'), (3, 'c')")
        cases = [  # how the row goes: sp_cursor, or DELETE ... WHERE CURRENT OF the cursor's name
            ("sp_cursor", lambda handle: self.call("sp_cursor", handle, 2, 2, "")),
            ("current of", lambda handle: self.call("sp_executesql", "delete from #journal where current of journal")),
        ]
        for how, delete in cases:
            with self.subTest(how):
                handle = self.open("select n, memo from #journal order by n", KEYSET, OPTIMISTIC)[0]
                self.call("sp_cursoroption", handle, 2, "journal")
                rows, _ = self.call("sp_cursorfetch", handle, FIRST, 0, 3)
                first = rows[0][0]
                self.call("sp_cursor", handle, 0x20, 2, "")  # SETPOSITION on the second row
                delete(handle)
                rows, _ = self.call("sp_cursorfetch", handle, FIRST, 0, 3)
                self.assertEqual([r[2] for r in rows], [SUCCEEDED, MISSING, SUCCEEDED][:len(rows)])
                self.assertEqual(rows[0][0], first)
                with self.assertRaises(pytds.OperationalError):
                    self.call("sp_cursor", handle, 1, 2, "", 9, "gone")
                self.call("sp_cursorclose", handle)

if __name__ == "__main__":
    unittest.main()
