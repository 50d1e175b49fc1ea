"""pytds against acctcheck-devserver: what a Python client of a real SQL Server relies on.

Run with /usr/bin/python3 (it has pytds). The server's port comes in DEVSERVER_PORT and the SA
password in MSSQL_SA_PASSWORD; the caller starts and stops the server.
"""
import datetime
import decimal
import os
import sys
import unittest

import pytds

PORT = int(os.environ["DEVSERVER_PORT"])
PASSWORD = os.environ["MSSQL_SA_PASSWORD"]


def connect(**kwargs):
    kwargs.setdefault("autocommit", True)
    return pytds.connect("127.0.0.1", port=PORT, user="sa", password=PASSWORD, login_timeout=5, **kwargs)


def scalar(conn, sql, params=None):
    with conn.cursor() as cur:
        cur.execute(sql, params) if params is not None else cur.execute(sql)
        return cur.fetchone()[0]


class Login(unittest.TestCase):
    def test_lists_the_system_databases(self):
        with connect() as conn, conn.cursor() as cur:
            cur.execute("select name from master..sysdatabases")
            names = {row[0].lower() for row in cur.fetchall()}
        self.assertTrue({"master", "tempdb", "model", "msdb"} <= names, names)

    def test_login_name_is_case_insensitive_and_database_defaults_to_master(self):
        with pytds.connect("127.0.0.1", port=PORT, user="Sa", password=PASSWORD, autocommit=True) as conn:
            self.assertEqual(scalar(conn, "select db_name()"), "master")

    def test_wrong_password_is_error_18456(self):
        with self.assertRaises(pytds.OperationalError) as caught:
            pytds.connect("127.0.0.1", port=PORT, user="sa", password=PASSWORD + "x", login_timeout=5)
        self.assertEqual(caught.exception.msg_no, 18456)
        self.assertIn("Login failed for user 'sa'.", str(caught.exception))

    def test_other_login_is_refused(self):
        with self.assertRaises(pytds.OperationalError) as caught:
            pytds.connect("127.0.0.1", port=PORT, user="guest", password=PASSWORD, login_timeout=5)
        self.assertIn("Login failed for user 'guest'.", str(caught.exception))

    def test_missing_database_is_error_4060(self):
        # pytds retries a login that failed with two messages until login_timeout runs out.
        with self.assertRaises(pytds.OperationalError) as caught:
            pytds.connect("127.0.0.1", port=PORT, user="sa", password=PASSWORD, database="no_such_db",
                          login_timeout=1)
        self.assertIn('Cannot open database "no_such_db" requested by the login.', str(caught.exception))

    def test_small_packet_size_is_honoured_for_big_replies(self):
        # pytds cannot read a packet longer than the size it asked for.
        with connect(blocksize=512) as conn, conn.cursor() as cur:
            cur.execute("select name, dbid from master..sysdatabases")
            self.assertGreaterEqual(len(cur.fetchall()), 4)
            cur.execute("select '" + "中" * 3000 + "' as s")
            self.assertEqual(cur.fetchone()[0], "中" * 3000)


class Data(unittest.TestCase):
    def test_chinese_text_in_varchar_char_and_nvarchar(self):
        with connect() as conn, conn.cursor() as cur:
            cur.execute("create table tempdb..py_text (id int, v varchar(20), c char(6), n nvarchar(10))")
            cur.execute("insert into tempdb..py_text values (1, '中文账套', '中', N'汉字ab'), (2, NULL, NULL, NULL), (3, '', '', N'')")
            cur.execute("select id, v, c, n from tempdb..py_text order by id")
            rows = cur.fetchall()
            self.assertEqual([tuple(r) for r in rows],
                             [(1, "中文账套", "中    ", "汉字ab"), (2, None, None, None), (3, "", "      ", "")])
            # pytds reports char as varchar (167); the padding above shows it came as char.
            self.assertEqual([d[1] for d in cur.description], [56, 167, 167, 231])
            cur.execute("drop table tempdb..py_text")

    def test_result_columns_have_real_types(self):
        with connect() as conn, conn.cursor() as cur:
            cur.execute("select cast(1 as bit), cast(2 as smallint), cast(3 as bigint), cast(1.5 as float), "
                        "cast(12.34 as decimal(18,2)), getdate(), cast(null as int)")
            bit, small, big, flt, dec, now, null = cur.fetchone()
            self.assertIs(bit, True)
            self.assertEqual((small, big, flt), (2, 3, 1.5))
            self.assertEqual(dec, decimal.Decimal("12.34"))
            self.assertIsInstance(now, datetime.datetime)
            self.assertIsNone(null)

    def test_errors_raise_with_their_numbers(self):
        with connect() as conn, conn.cursor() as cur:
            with self.assertRaises(pytds.ProgrammingError) as caught:
                cur.execute("select * from no_such_table")
            self.assertEqual(caught.exception.msg_no, 208)
            cur.execute("select 1")
            self.assertEqual(cur.fetchone()[0], 1)

    def test_a_table_in_tempdb_is_seen_by_another_connection(self):
        with connect() as one, connect() as two:
            with one.cursor() as cur:
                cur.execute("create table tempdb..py_shared (name varchar(20))")
                cur.execute("insert into tempdb..py_shared values ('共享')")
            self.assertEqual(scalar(two, "select name from tempdb..py_shared"), "共享")
            with two.cursor() as cur:
                cur.execute("drop table tempdb..py_shared")

    def test_batch_spanning_several_packets(self):
        text = "账" * 2500 + "x" * 3000  # over 8000 bytes of UTF-16 in the batch
        with connect() as conn:
            self.assertEqual(scalar(conn, "select N'" + text + "'"), text)

    def test_reply_spanning_many_packets(self):
        with connect() as conn, conn.cursor() as cur:
            cur.execute("create table tempdb..py_many (n int, s varchar(40))")
            cur.execute("insert into tempdb..py_many values (1, '第一行 of many'), (2, 'second'), (3, 'third'), (4, 'fourth')")
            for _ in range(10):  # 4 * 2^10 rows
                cur.execute("insert into tempdb..py_many select n, s from tempdb..py_many")
            cur.execute("select n, s from tempdb..py_many")
            rows = cur.fetchall()
            self.assertEqual(len(rows), 4096)
            self.assertEqual(sum(r[0] for r in rows), 1024 * 10)
            self.assertIn(("第一行 of many"), {r[1] for r in rows})
            cur.execute("drop table tempdb..py_many")


class Parameters(unittest.TestCase):
    def test_typed_parameters_through_sp_executesql(self):
        with connect() as conn, conn.cursor() as cur:
            cur.execute("select %s, %s, %s, %s", (5, "汉字", 2.5, None))
            self.assertEqual(tuple(cur.fetchone()), (5, "汉字", 2.5, None))

    def test_parameters_in_where_and_insert(self):
        with connect() as conn, conn.cursor() as cur:
            cur.execute("create table tempdb..py_params (id int, name nvarchar(20), amount decimal(10,2))")
            cur.execute("insert into tempdb..py_params values (%s, %s, %s)", (1, "账套一", decimal.Decimal("10.25")))
            cur.execute("insert into tempdb..py_params values (%s, %s, %s)", (2, "账套二", decimal.Decimal("-3.50")))
            cur.execute("select name, amount from tempdb..py_params where id = %s", (2,))
            self.assertEqual(tuple(cur.fetchone()), ("账套二", decimal.Decimal("-3.50")))
            cur.execute("drop table tempdb..py_params")


class Procedures(unittest.TestCase):
    """RPC by procedure name: pytds's callproc, as a client of a real SQL Server uses it."""

    def test_arguments_by_position_and_name_defaults_outputs_and_status(self):
        with connect() as conn, conn.cursor() as cur:
            cur.execute("create proc py_out @i int, @o int output, @d varchar(10) = 'abc' as "
                        "begin set @o = @i * 2 + len(@d) return @i + 1 end")
            self.assertEqual(cur.callproc("py_out", (5, pytds.output(param_type=int))), [5, 13])
            self.assertEqual(cur.return_value, 6)
            # By name, in another order than declared, the default given.
            outputs = cur.callproc("py_out", {"@d": "xy", "@o": pytds.output(param_type=int), "@i": 7})
            self.assertIn(16, outputs)
            self.assertEqual(cur.return_value, 8)
            cur.execute("drop proc py_out")

    def test_output_values_come_back_in_the_type_sent(self):
        with connect() as conn, conn.cursor() as cur:
            cur.execute("create proc py_text @v varchar(20) output, @n nvarchar(10) output, @t smalldatetime output "
                        "as begin set @v = 'ab' + @v set @n = N'汉字' set @t = '2004-02-24 15:16:17' end")
            got = cur.callproc("py_text", (pytds.output(value="cd", param_type=str), pytds.output(param_type=str),
                                           pytds.output(param_type=datetime.datetime)))
            self.assertEqual(got, ["abcd", "汉字", datetime.datetime(2004, 2, 24, 15, 16)])
            cur.execute("drop proc py_text")

    def test_varchar_arguments_are_read_in_the_collation_sent_with_them(self):
        # As a client whose connection has Latin1_General_CI_AS (code page 1252) sends them: the
        # bytes are read in 1252, an nvarchar parameter keeps every character, a varchar one
        # (in the database's collation, code page 936) those 936 has, and the OUTPUT values
        # come back in the collation their TYPE_INFO names.
        from pytds.collate import Collation
        from pytds.tds_types import VarCharType
        latin1 = Collation(lcid=0x409, sort_id=0, ignore_case=True, ignore_accent=False, ignore_width=True,
                           ignore_kana=True, binary=False, binary2=False, version=0)
        with connect() as conn, conn.cursor() as cur:
            cur.execute("create proc py_latin @n nvarchar(10), @v varchar(10), @w varchar(10), @back nvarchar(10) output, "
                        "@kept varchar(10) output, @lost varchar(10) output "
                        "as begin set @back = @n set @kept = @v set @lost = @w end")
            conn._conn.main_session._tds.collation = latin1
            sent = [pytds.Column(type=VarCharType(10), value=v) for v in ("niño", "café", "niño")]
            got = cur.callproc("py_latin", sent + [pytds.output(param_type="nvarchar(10)"),
                                                   pytds.output(param_type="varchar(10)"),
                                                   pytds.output(param_type="varchar(10)")])
            self.assertEqual(got[3:], ["niño", "café", "ni?o"])
            cur.execute("drop proc py_latin")

    def test_temp_procedure_is_the_sessions_own(self):
        with connect() as conn, connect() as other, conn.cursor() as cur, other.cursor() as cur2:
            cur.execute("create proc #py_tmp as select 42 as v")
            cur.callproc("#py_tmp", ())
            self.assertEqual(cur.fetchall(), [(42,)])
            self.assertEqual(cur.return_value, 0)
            with self.assertRaises(pytds.Error) as caught:
                cur2.callproc("#py_tmp", ())
            self.assertEqual(caught.exception.msg_no, 2812)

    def test_refusals_and_a_failing_statement(self):
        with connect() as conn, conn.cursor() as cur:
            cur.execute("create proc py_fail @i int as begin select 1/0 select @i as i end")
            for args, number in (((), 201), ((1, 2), 8144)):
                with self.assertRaises(pytds.Error) as caught:
                    cur.callproc("py_fail", args)
                self.assertEqual(caught.exception.msg_no, number, args)
            with self.assertRaises(pytds.Error) as caught:
                cur.callproc("py_no_such_proc", ())
            self.assertEqual(caught.exception.msg_no, 2812)
            # The division fails its statement, and the connection goes on.
            with self.assertRaises(pytds.Error) as caught:
                cur.callproc("py_fail", (3,))
                while cur.nextset():
                    pass
            self.assertEqual(caught.exception.msg_no, 8134)
            cur.execute("select 1")
            self.assertEqual(cur.fetchall(), [(1,)])
            cur.execute("drop proc py_fail")


class Values(unittest.TestCase):
    def test_decimals_travel_with_all_38_digits(self):
        big = decimal.Decimal("12345678901234567890123456789012345678")
        small = decimal.Decimal("-0.0000000001")
        with connect() as conn, conn.cursor() as cur:
            cur.execute("select 12345678901234567890123456789012345678, cast(-0.0000000001 as decimal(38,10)), "
                        "cast(922337203685477.5807 as money), cast(-214748.3648 as smallmoney)")
            self.assertEqual(tuple(cur.fetchone()), (big, small, decimal.Decimal("922337203685477.5807"),
                                                     decimal.Decimal("-214748.3648")))
            cur.execute("create table tempdb..py_dec (d decimal(38, 10))")
            cur.execute("insert into tempdb..py_dec values (%s)", (decimal.Decimal("1234567890123456789012345678.0123456789"),))
            cur.execute("select d, d + %s from tempdb..py_dec", (decimal.Decimal("0.0000000001"),))
            self.assertEqual(tuple(cur.fetchone()), (decimal.Decimal("1234567890123456789012345678.0123456789"),
                                                     decimal.Decimal("1234567890123456789012345678.0123456790")))
            cur.execute("drop table tempdb..py_dec")

    def test_overflow_is_an_error_not_a_different_number(self):
        with connect() as conn, conn.cursor() as cur:
            for sql in ("select cast(9223372036854775807 as bigint) + 1", "select 2147483647 + 1",
                        "select 99999999999999999999999999999999999999 + 1"):
                with self.assertRaises(pytds.Error) as caught:
                    cur.execute(sql)
                    cur.fetchall()
                self.assertEqual(caught.exception.msg_no, 8115, sql)

    def test_dates_from_year_1_to_9999_as_parameters(self):
        with connect() as conn, conn.cursor() as cur:
            cur.execute("create table tempdb..py_dates (d date, d2 datetime2)")
            cur.execute("insert into tempdb..py_dates values (%s, %s)",
                        (datetime.date(1, 1, 1), datetime.datetime(9999, 12, 31, 23, 59, 59)))
            cur.execute("insert into tempdb..py_dates values ('9999-12-31', '0001-01-01')")
            cur.execute("select d, d2, datalength(d), case when d is null then 1 else 0 end from tempdb..py_dates order by d")
            self.assertEqual([tuple(r) for r in cur.fetchall()],
                             [(datetime.date(1, 1, 1), datetime.datetime(9999, 12, 31, 23, 59, 59), 3, 0),
                              (datetime.date(9999, 12, 31), datetime.datetime(1, 1, 1), 3, 0)])
            cur.execute("drop table tempdb..py_dates")

    def test_nul_survives_len_datalength_and_storage(self):
        with connect() as conn, conn.cursor() as cur:
            cur.execute("select %s, len(%s), datalength(%s)", ("a\0b", "a\0b", "a\0b"))
            self.assertEqual(tuple(cur.fetchone()), ("a\0b", 3, 6))
            cur.execute("create table tempdb..py_units (n nvarchar(10))")
            cur.execute("insert into tempdb..py_units values (%s)", ("x\0y",))
            cur.execute("select n, len(n), datalength(n) from tempdb..py_units")
            self.assertEqual(tuple(cur.fetchone()), ("x\0y", 3, 6))
            cur.execute("drop table tempdb..py_units")
            # Two halves of a pair, each a lone surrogate inside the server, are one character
            # again on the wire.
            cur.execute("select substring(N'a\U0001F600b', 2, 1) + substring(N'a\U0001F600b', 3, 1)")
            self.assertEqual(cur.fetchone()[0], "\U0001F600")


class Transactions(unittest.TestCase):
    def test_commit_keeps_the_change(self):
        with connect(autocommit=False) as conn, connect() as other:
            with conn.cursor() as cur:
                cur.execute("create table tempdb..py_commit (n int)")
                cur.execute("insert into tempdb..py_commit values (1)")
            conn.commit()
            self.assertEqual(scalar(other, "select count(*) from tempdb..py_commit"), 1)
            with other.cursor() as cur:
                cur.execute("drop table tempdb..py_commit")

    def test_rollback_of_reads_succeeds(self):
        with connect(autocommit=False) as conn:
            self.assertEqual(scalar(conn, "select 1"), 1)
            conn.rollback()
            self.assertEqual(scalar(conn, "select 2"), 2)

    def test_rollback_undoes_the_writes(self):
        with connect(autocommit=False) as conn, connect() as other:
            with conn.cursor() as cur:
                cur.execute("create table tempdb..py_rollback (n int)")
            conn.commit()
            with conn.cursor() as cur:
                cur.execute("insert into tempdb..py_rollback values (1)")
                cur.execute("select count(*) from tempdb..py_rollback")
                self.assertEqual(cur.fetchone()[0], 1)
            # Another session reads the committed data and does not wait for the writer.
            self.assertEqual(scalar(other, "select count(*) from tempdb..py_rollback"), 0)
            conn.rollback()
            self.assertEqual(scalar(other, "select count(*) from tempdb..py_rollback"), 0)
            # The connection goes on, in a new transaction.
            self.assertEqual(scalar(conn, "select 3"), 3)
            self.assertEqual(scalar(conn, "select @@trancount"), 1)
            conn.rollback()
            with other.cursor() as cur:
                cur.execute("drop table tempdb..py_rollback")

    def test_disconnect_rolls_the_open_transaction_back(self):
        with connect() as other:
            with other.cursor() as cur:
                cur.execute("create table tempdb..py_gone (n int)")
            conn = connect(autocommit=False)
            with conn.cursor() as cur:
                cur.execute("insert into tempdb..py_gone values (1)")
            conn.close()
            # The server notices the close on its own time; the writer lock frees with it.
            with other.cursor() as cur:
                cur.execute("insert into tempdb..py_gone values (2)")
                cur.execute("select n from tempdb..py_gone")
                self.assertEqual(cur.fetchall(), [(2,)])
                cur.execute("drop table tempdb..py_gone")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[1:])
