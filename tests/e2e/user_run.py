#!/usr/bin/python3
"""A check run as a user would do it: the real acctcheck binary under Xvfb, driven by xdotool.

Starts the stand-in server with a fixture, types the server and the password into the login
window, types both account-set names into the check window, clicks the compare button, then
reads tempdb..temp with pytds and compares it with the lines the fixture must give. Screenshots
of both windows go to the build tree. Exits 77 (skipped) where Xvfb or xdotool is missing.

    user_run.py BIN_DIR FIXTURE_DIR OUT_DIR [WRAPPER...]

With a wrapper command (the package test's clean root), the tool and the stand-in are started
through it, and BIN_DIR and FIXTURE_DIR are paths as the wrapped programs see them.
"""
import os
import sys
import time

import pytds

from desktop import Desktop

BUILD_BIN, SOURCE_DIR, OUT_DIR = sys.argv[1], sys.argv[2], sys.argv[3]
WRAPPER = sys.argv[4:]

EXPECTED = sorted([
    "安装的版本为：P8-Vestra10.8，而您的帐套数据库的版本为：P8-Vestra10.6，请保证数据版本与环境版本一致。",
    "与正常的账套对比，问题账套在t_voucher表中字段名为：fnote的字段长度为1200而正常账套中此字段的长度为200",
    "与正常的账套对比，问题账套在t_voucher表中字段名为：fexplain的字段长度为1200而正常账套中此字段的长度为200",
])


def main(server_args=(), instance=None, tls=None):
    """`tls`: pytds's TLS arguments for reading the result, when the stand-in forces encryption."""
    with Desktop(BUILD_BIN, os.path.join(SOURCE_DIR, "fixture.sql"), OUT_DIR, wrapper=WRAPPER,
                 server_args=server_args, instance=instance) as d:
        check = d.log_in()
        d.click(check, 192 + 100, 128 + 10)       # comboYSdata's edit field
        d.type_text("E2E_Problem")
        d.click(check, 560 + 100, 120 + 10)       # comboDatabase's edit field
        d.type_text("E2E_Normal")
        d.click(check, 336 + 84, 160 + 16)        # cmdUpdate

        lines = None
        deadline = time.time() + 30
        while time.time() < deadline:
            time.sleep(0.5)
            try:
                with pytds.connect("127.0.0.1", port=d.port, user="SA", password=d.password,
                                   database="tempdb", autocommit=True, login_timeout=5, **(tls or {})) as conn:
                    with conn.cursor() as cur:
                        cur.execute("select sm from tempdb..temp")
                        lines = sorted(row[0] for row in cur.fetchall())
                if len(lines) >= len(EXPECTED):
                    break
            except pytds.tds_base.Error:
                pass
        d.wait_settled(check, time.time() + 30)  # the grid filled and painted
        d.screenshot("e2e-check.png")
        if d.tool.poll() is not None:
            raise SystemExit(f"the tool ended early with status {d.tool.returncode}")
        if lines != EXPECTED:
            print("expected:", *EXPECTED, sep="\n  ")
            print("got:", *(lines or []), sep="\n  ")
            return 1
        print("the user-style run gave the expected lines")
        return 0


if __name__ == "__main__":
    sys.exit(main())
