#!/usr/bin/python3
"""What a session knows of its client: HOST_NAME() and APP_NAME() as the login named them, the
login functions, and the sys.dm_exec_sessions / _connections / _requests views listing the
server's own live sessions, a second connection beside the first among them.

Usage: session_facts.py DEVSERVER
"""
import secrets
import socket
import sys
import time
import unittest

from standin import StandIn

DEVSERVER = sys.argv.pop(1) if len(sys.argv) > 1 else "acctcheck-devserver"
PASSWORD = "Facts-" + secrets.token_hex(6)
# A quote in the name: it travels as a value, never as SQL text.
APP = "acctcheck facts 'one'"
OTHER_APP = "acctcheck facts two"


class SessionFactsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = StandIn(DEVSERVER, PASSWORD, limit=120)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def one(self, cur, sql):
        cur.execute(sql)
        return cur.fetchone()

    def test_functions_say_what_the_login_said(self):
        with self.server.connect(appname=APP) as c, c.cursor() as cur:
            got = self.one(cur, "select host_name(), app_name(), suser_sname(), suser_name(), user_name(), "
                                "system_user, suser_sname(0x01), suser_sname(0x02)")
            self.assertEqual(tuple(got), (socket.gethostname(), APP, "sa", "sa", "dbo", "sa", "sa", None))

    def test_the_session_view_lists_this_session_and_the_other(self):
        with self.server.connect(appname=APP) as c, c.cursor() as cur, \
                self.server.connect(appname=OTHER_APP, database="tempdb") as other, other.cursor() as ocur:
            other_spid = self.one(ocur, "select @@spid")[0]
            spid = self.one(cur, "select @@spid")[0]
            got = self.one(cur, "select session_id, host_name, program_name, login_name, status, database_id, "
                                "is_user_process, original_login_name, date_format, "
                                "case when login_time <= getdate() then 1 else 0 end "
                                "from sys.dm_exec_sessions where session_id = @@spid")
            self.assertEqual(tuple(got), (spid, socket.gethostname(), APP, "sa", "running", 1, True, "sa", "mdy", 1))
            got = self.one(cur, "select program_name, status, database_id from sys.dm_exec_sessions "
                                "where session_id = %d" % other_spid)
            self.assertEqual(tuple(got), (OTHER_APP, "sleeping", 2))
            # A request runs only on this session.
            cur.execute("select session_id, status, database_id from sys.dm_exec_requests")
            self.assertEqual([tuple(r) for r in cur.fetchall()], [(spid, "running", 1)])
            ocur.execute("set dateformat ydm")
            self.assertEqual(self.one(cur, "select date_format from sys.dm_exec_sessions "
                                           "where session_id = %d" % other_spid)[0], "ydm")
        # A closed connection's session goes once its thread has ended it.
        with self.server.connect() as c, c.cursor() as cur:
            for _ in range(50):
                left = self.one(cur, "select count(*) from sys.dm_exec_sessions where program_name = '%s'"
                                % OTHER_APP)[0]
                if left == 0:
                    break
                time.sleep(0.1)
            self.assertEqual(left, 0)

    def test_the_connection_view_says_how_the_client_came(self):
        with self.server.connect(appname=APP) as c, c.cursor() as cur:
            got = self.one(cur, "select net_transport, protocol_type, protocol_version, encrypt_option, auth_scheme, "
                                "client_net_address, local_net_address, local_tcp_port, net_packet_size, "
                                "case when client_tcp_port > 0 then 1 else 0 end "
                                "from sys.dm_exec_connections where session_id = @@spid")
            # pytds logs in with TDS 7.4 and, given no certificate, without encryption.
            self.assertEqual(tuple(got), ("TCP", "TSQL", 0x74000004, "FALSE", "SQL", "127.0.0.1", "127.0.0.1",
                                          self.server.port, 4096, 1))
            cols = self.one(cur, "select count(*) from sys.dm_exec_connections as c "
                                 "join sys.dm_exec_sessions as s on s.session_id = c.session_id "
                                 "where s.program_name = app_name()")[0]
            self.assertEqual(cols, 1)


if __name__ == "__main__":
    unittest.main(verbosity=2)
