#!/usr/bin/python3
"""Writes the benchmark fixtures as T-SQL scripts (GO-separated) into a folder.

many_databases.sql   32,767 databases in all (the server's own four included): the listing.
wide_accounts.sql    KVSystem and two account sets of 2,000 tables x 25 columns in which every
                     problem column is longer than its normal twin: 50,000 result lines.
"""
import os
import sys

out = sys.argv[1]
os.makedirs(out, exist_ok=True)

with open(os.path.join(out, "many_databases.sql"), "w", encoding="utf-8") as f:
    for i in range(32767 - 4):
        f.write(f"create database AIS{i:05d}\nGO\n")

TABLES, COLUMNS = 2000, 25


def account_set(f, name, width):
    f.write(f"create database {name}\nGO\nuse {name}\n")
    f.write("create table accinformation (ccaption varchar(50), cvalue varchar(100))\n")
    f.write("insert into accinformation values ('版本标志', '8.21905')\nGO\n")
    for t in range(TABLES):
        cols = ", ".join(f"c{c:02d} varchar({width + c})" for c in range(COLUMNS))
        f.write(f"create table t{t:04d} ({cols})\n")
        if t % 100 == 99:
            f.write("GO\n")
    f.write("GO\n")


with open(os.path.join(out, "wide_accounts.sql"), "w", encoding="utf-8") as f:
    f.write("create database KVSystem\nGO\nuse KVSystem\n"
            "create table KA_VersionUpdate (cversionno varchar(20))\n"
            "insert into KA_VersionUpdate values ('8.21907')\nGO\n")
    account_set(f, "BenchNormal", 20)
    account_set(f, "BenchProblem", 40)
