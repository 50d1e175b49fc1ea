"""pytds over TLS against acctcheck-devserver: one query, its answer printed.

Usage: pytds_tls_client.py PORT MODE CAFILE SQL, MODE one of plain (no TLS), login (enc_login_only)
or session. The SA password comes in MSSQL_SA_PASSWORD. Prints the first column of each row, or
"error: " and the exception's text, and exits 1 on an error.
"""
import os
import sys

import pytds


def main():
    port, mode, cafile, sql = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
    tls = {} if mode == "plain" else {"cafile": cafile, "validate_host": False, "enc_login_only": mode == "login"}
    try:
        with pytds.connect("127.0.0.1", port=port, user="sa", password=os.environ["MSSQL_SA_PASSWORD"],
                           login_timeout=10, autocommit=True, **tls) as conn:
            with conn.cursor() as cur:
                cur.execute(sql)
                for row in cur.fetchall():
                    print(row[0])
    except Exception as e:  # the test reads the text
        print("error: %s" % e)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
