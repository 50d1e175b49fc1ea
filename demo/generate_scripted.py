#!/usr/bin/env python3
"""Writes account sets in the form SQL Server's management tool writes them ("Generate Scripts").

Without arguments: 03_scripted_account.sql, the demo lesson. AIS20270101 is an account set as
a support engineer receives it from a customer: its schema scripted on the customer's server,
with the database's file specifications and options, identity keys, defaults, indexes, a view,
procedures and descriptions. Checked beside the normal demo set AIS20250101 it gives four lines
(see EXPECTED_LINES). Its gl_explanation is a view, not a table, whose ftext is wider than the
normal set's column: only the check's xtype = 'U' filter keeps that view out of the result.

With --tables N --out FILE: a synthetic pair for loading and benchmarks, AISGEN_NORMAL and
AISGEN_SCRIPTED, N tables each, the scripted one in the tool's form with every 100th table's
fname widened (one expected line each). The output is committed for the demo only.
"""
import argparse
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from generate_accounts import BASE, NORMAL  # noqa: E402

SCRIPTED = "AIS20270101"
SCRIPT_DATE = "2026/11/20 9:41:07"
WITH_INDEX = ("PAD_INDEX = OFF, STATISTICS_NORECOMPUTE = OFF, IGNORE_DUP_KEY = OFF, ALLOW_ROW_LOCKS = ON, "
              "ALLOW_PAGE_LOCKS = ON, OPTIMIZE_FOR_SEQUENTIAL_KEY = OFF")
WITH_CREATE_INDEX = ("PAD_INDEX = OFF, STATISTICS_NORECOMPUTE = OFF, SORT_IN_TEMPDB = OFF, DROP_EXISTING = OFF, "
                     "ONLINE = OFF, ALLOW_ROW_LOCKS = ON, ALLOW_PAGE_LOCKS = ON, OPTIMIZE_FOR_SEQUENTIAL_KEY = OFF")

# What the customer's account set has that the normal one has not (wider columns give lines).
WIDER = {
    ("gl_account", "fname"): "varchar(100)",
    ("bd_department", "fname"): "nvarchar(80)",
    ("gl_voucher", "fexplanation"): "varchar(300)",
}
DATA_VERSION = "8.21904"

EXPECTED_LINES = [
    "安装的版本为：P8-Vestra10.6PLUS1，而您的帐套数据库的版本为：Vestra精算版，请保证数据版本与环境版本一致。",
    "与正常的账套对比，问题账套在gl_account表中字段名为：fname的字段长度为100而正常账套中此字段的长度为80",
    "与正常的账套对比，问题账套在bd_department表中字段名为：fname的字段长度为160而正常账套中此字段的长度为80",
    "与正常的账套对比，问题账套在gl_voucher表中字段名为：fexplanation的字段长度为300而正常账套中此字段的长度为255",
]

DESCRIPTIONS = {"gl_account": "会计科目", "gl_voucher": "凭证", "bd_department": "部门", "ic_item": "物料"}


def ssms_type(type_):
    """int -> [int]; decimal(18,4) -> [decimal](18, 4); varchar(max) -> [varchar](max)."""
    if "(" not in type_:
        return f"[{type_}]"
    name, args = type_.split("(", 1)
    args = args.rstrip(")").replace(",", ", ").replace(",  ", ", ")
    return f"[{name}]({args})"


def banner(kind, name):
    return f"/****** Object:  {kind} [{name}]    Script Date: {SCRIPT_DATE} ******/"


def database_header(name):
    out = ["USE [master]", "GO", banner("Database", name),
           f"CREATE DATABASE [{name}]", " CONTAINMENT = NONE", " ON  PRIMARY ",
           f"( NAME = N'{name}', FILENAME = N'D:\\Data\\MSSQL15.MSSQLSERVER\\MSSQL\\DATA\\{name}.mdf' , "
           "SIZE = 73728KB , MAXSIZE = UNLIMITED, FILEGROWTH = 65536KB )",
           " LOG ON ",
           f"( NAME = N'{name}_log', FILENAME = N'D:\\Data\\MSSQL15.MSSQLSERVER\\MSSQL\\DATA\\{name}_log.ldf' , "
           "SIZE = 8192KB , MAXSIZE = 2048GB , FILEGROWTH = 65536KB )",
           " WITH CATALOG_COLLATION = DATABASE_DEFAULT", "GO",
           f"ALTER DATABASE [{name}] SET COMPATIBILITY_LEVEL = 150", "GO",
           "IF (1 = FULLTEXTSERVICEPROPERTY('IsFullTextInstalled'))", "begin",
           f"EXEC [{name}].[dbo].[sp_fulltext_database] @action = 'enable'", "end", "GO"]
    for option in ["ANSI_NULL_DEFAULT OFF", "ANSI_NULLS OFF", "ANSI_PADDING OFF", "ANSI_WARNINGS OFF",
                   "ARITHABORT OFF", "AUTO_CLOSE OFF", "AUTO_SHRINK OFF", "AUTO_UPDATE_STATISTICS ON",
                   "CURSOR_CLOSE_ON_COMMIT OFF", "CURSOR_DEFAULT  GLOBAL", "CONCAT_NULL_YIELDS_NULL OFF",
                   "NUMERIC_ROUNDABORT OFF", "QUOTED_IDENTIFIER OFF", "RECURSIVE_TRIGGERS OFF",
                   "DISABLE_BROKER ", "AUTO_UPDATE_STATISTICS_ASYNC OFF", "DATE_CORRELATION_OPTIMIZATION OFF",
                   "TRUSTWORTHY OFF", "ALLOW_SNAPSHOT_ISOLATION OFF", "PARAMETERIZATION SIMPLE",
                   "READ_COMMITTED_SNAPSHOT OFF", "HONOR_BROKER_PRIORITY OFF", "RECOVERY SIMPLE ",
                   " MULTI_USER ", "PAGE_VERIFY CHECKSUM  ", "DB_CHAINING OFF ",
                   "FILESTREAM( NON_TRANSACTED_ACCESS = OFF ) ", "TARGET_RECOVERY_TIME = 60 SECONDS ",
                   "DELAYED_DURABILITY = DISABLED ", "ACCELERATED_DATABASE_RECOVERY = OFF  ",
                   "QUERY_STORE = OFF"]:
        out += [f"ALTER DATABASE [{name}] SET {option}", "GO"]
    out += [f"USE [{name}]", "GO"]
    return out


def table(name, columns, key, identity, text_image=False):
    """CREATE TABLE as the tool writes it; `key` is the primary key column or None."""
    out = [banner("Table", f"dbo].[{name}"), "SET ANSI_NULLS ON", "GO", "SET QUOTED_IDENTIFIER ON", "GO",
           f"CREATE TABLE [dbo].[{name}]("]
    body = []
    for col, type_ in columns:
        ident = " IDENTITY(1,1)" if col == identity else ""
        null = " NOT NULL" if col in (key, identity) else " NULL"
        body.append(f"\t[{col}] {ssms_type(type_)}{ident}{null}")
    if key:
        body.append(f" CONSTRAINT [PK_{name}] PRIMARY KEY CLUSTERED \n(\n\t[{key}] ASC\n)WITH ({WITH_INDEX}) ON [PRIMARY]")
    out.append(",\n".join(body))
    out.append(") ON [PRIMARY] TEXTIMAGE_ON [PRIMARY]" if text_image else ") ON [PRIMARY]")
    out.append("GO")
    return out


def key_of(columns):
    first, type_ = columns[0]
    return first if first.endswith("id") and type_ == "int" else None


def scripted_schema():
    tables = {}
    for name, columns in BASE.items():
        tables[name] = [(c, WIDER.get((name, c), t)) for c, t in columns]
    # gl_explanation became a view over a table of its own, with the text in Unicode.
    del tables["gl_explanation"]
    tables["gl_explanation_text"] = [("fid", "int"), ("fcode", "varchar(20)"), ("ftext", "nvarchar(500)"),
                                     ("fuserid", "int")]
    return tables


def demo():
    out = ["-- Generated by generate_scripted.py; edit that script, not this file.",
           f"-- {SCRIPTED}: an account set as the management tool's Generate Scripts writes it (schema",
           "-- and data), loaded unchanged. Compare it against AIS20250101 (02_accounts.sql)."]
    out += database_header(SCRIPTED)
    tables = scripted_schema()
    for name, columns in tables.items():
        key = key_of(columns)
        wide = any("max" in t or "text" in t for _, t in columns)
        out += table(name, columns, key, key if name in ("gl_voucher", "gl_explanation_text", "sys_log") else None, wide)
    out += [banner("View", "dbo].[gl_explanation"), "SET ANSI_NULLS ON", "GO", "SET QUOTED_IDENTIFIER ON", "GO",
            "CREATE VIEW [dbo].[gl_explanation]", "AS",
            "SELECT fid, fcode, ftext", "FROM dbo.gl_explanation_text", "WHERE fuserid IS NULL", "GO",
            banner("View", "dbo].[v_account_balance"), "SET ANSI_NULLS ON", "GO", "SET QUOTED_IDENTIFIER ON", "GO",
            "CREATE VIEW [dbo].[v_account_balance]", "AS",
            "SELECT a.fnumber, a.fname, b.fyear, b.fperiod, b.fendbalance",
            "FROM dbo.gl_account AS a INNER JOIN dbo.gl_balance AS b ON b.faccountid = a.faccountid", "GO"]
    for table_name, column in [("gl_account", "fnumber"), ("gl_voucher", "fdate"), ("ic_item", "fnumber")]:
        unique = "UNIQUE " if column == "fnumber" else ""
        out += [banner("Index", f"IX_{table_name}_{column}"),
                f"CREATE {unique}NONCLUSTERED INDEX [IX_{table_name}_{column}] ON [dbo].[{table_name}]",
                "(", f"\t[{column}] ASC", ")" + (" INCLUDE([fname])" if unique else "") +
                f"WITH ({WITH_CREATE_INDEX}) ON [PRIMARY]", "GO"]
    for table_name, column, value in [("gl_account", "fisdetail", "((1))"), ("gl_voucher", "fattachments", "((0))"),
                                      ("gl_voucher", "fdate", "(getdate())"), ("gl_balance", "fbegbalance", "((0))"),
                                      ("sys_user", "fforbidden", "((0))")]:
        out += [f"ALTER TABLE [dbo].[{table_name}] ADD  CONSTRAINT [DF_{table_name}_{column}]  DEFAULT {value} FOR [{column}]",
                "GO"]
    out += ["ALTER TABLE [dbo].[gl_voucher_entry]  WITH CHECK ADD  CONSTRAINT [FK_gl_voucher_entry_gl_voucher] "
            "FOREIGN KEY([fvoucherid])", "REFERENCES [dbo].[gl_voucher] ([fvoucherid])", "GO",
            "ALTER TABLE [dbo].[gl_voucher_entry] CHECK CONSTRAINT [FK_gl_voucher_entry_gl_voucher]", "GO",
            "ALTER TABLE [dbo].[gl_account]  WITH CHECK ADD  CONSTRAINT [CK_gl_account_flevel] CHECK  "
            "(([flevel]>=(1) AND [flevel]<=(9)))", "GO",
            "ALTER TABLE [dbo].[gl_account] CHECK CONSTRAINT [CK_gl_account_flevel]", "GO"]
    out += [banner("StoredProcedure", "dbo].[p_trial_balance"), "SET ANSI_NULLS ON", "GO",
            "SET QUOTED_IDENTIFIER ON", "GO",
            "-- =============================================",
            "-- 试算平衡：某年某期各科目的期末余额",
            "-- =============================================",
            "CREATE PROCEDURE [dbo].[p_trial_balance]", "\t@year int,", "\t@period int = 12", "AS", "BEGIN",
            "\tSET NOCOUNT ON;",
            "\tSELECT fnumber, fname, fendbalance FROM dbo.v_account_balance",
            "\tWHERE fyear = @year AND fperiod = @period ORDER BY fnumber", "END", "GO",
            banner("StoredProcedure", "dbo].[p_add_log"), "SET ANSI_NULLS ON", "GO", "SET QUOTED_IDENTIFIER ON", "GO",
            "CREATE PROCEDURE [dbo].[p_add_log] @userid int, @action varchar(80)", "AS",
            "INSERT INTO dbo.sys_log (fuserid, fdate, faction) VALUES (@userid, GETDATE(), @action)",
            "SELECT SCOPE_IDENTITY() AS fid", "GO"]
    for name, text in DESCRIPTIONS.items():
        out += [f"EXEC sys.sp_addextendedproperty @name=N'MS_Description', @value=N'{text}' , "
                f"@level0type=N'SCHEMA',@level0name=N'dbo', @level1type=N'TABLE',@level1name=N'{name}'", "GO"]
    # The data the tool scripts with "Types of data to script: Schema and data".
    out += ["INSERT [dbo].[accinformation] ([ccaption], [cvalue]) VALUES (N'版本标志', N'" + DATA_VERSION + "')",
            "INSERT [dbo].[accinformation] ([ccaption], [cvalue]) VALUES (N'账套名称', N'客户备份账套2027')",
            "INSERT [dbo].[accinformation] ([ccaption], [cvalue]) VALUES (N'启用年度', N'2027')",
            "GO",
            "INSERT [dbo].[gl_account] ([faccountid], [fnumber], [fname], [ffullname], [flevel], [fdc], [fhelpcode], "
            "[fisdetail]) VALUES (1001, N'1001', N'库存现金', N'库存现金', 1, 1, N'kcxj', 1)",
            "INSERT [dbo].[gl_account] ([faccountid], [fnumber], [fname], [ffullname], [flevel], [fdc], [fhelpcode], "
            "[fisdetail]) VALUES (1002, N'1002', N'银行存款', N'银行存款', 1, 1, N'yhck', 0)",
            "GO",
            "SET IDENTITY_INSERT [dbo].[gl_voucher] ON ",
            "INSERT [dbo].[gl_voucher] ([fvoucherid], [fyear], [fperiod], [fgroupid], [fnumber], [fdate], "
            "[fexplanation], [fpreparer], [fchecker], [fattachments]) VALUES (1, 2027, 1, 1, 1, "
            "CAST(N'2027-01-05T00:00:00.000' AS DateTime), N'提现备用', N'张会计', NULL, 0)",
            "SET IDENTITY_INSERT [dbo].[gl_voucher] OFF", "GO",
            "INSERT [dbo].[gl_balance] ([fyear], [fperiod], [faccountid], [fcurrencyid], [fbegbalance], [fdebit], "
            "[fcredit], [fendbalance]) VALUES (2027, 1, 1001, 1, CAST(5000.0000 AS Decimal(18, 4)), "
            "CAST(2000.0000 AS Decimal(18, 4)), CAST(0.0000 AS Decimal(18, 4)), CAST(7000.0000 AS Decimal(18, 4)))",
            "GO",
            "USE [master]", "GO", f"ALTER DATABASE [{SCRIPTED}] SET  READ_WRITE ", "GO"]
    path = pathlib.Path(__file__).with_name("03_scripted_account.sql")
    path.write_text("\r\n".join(out) + "\r\n", encoding="utf-8-sig")


# Twelve columns of the usual kinds for every synthetic table.
GENERATED_COLUMNS = [("fid", "int"), ("fnumber", "varchar(40)"), ("fname", "nvarchar(80)"),
                     ("fdate", "datetime"), ("famount", "decimal(18,2)"), ("fqty", "decimal(18,4)"),
                     ("fstate", "smallint"), ("fnote", "varchar(255)"), ("fuserid", "int"),
                     ("fchecked", "bit"), ("fcode", "char(10)"), ("fmemo", "nvarchar(200)")]


def generated(tables, out_path):
    out = ["-- Generated by generate_scripted.py --tables " + str(tables) + "."]
    out += ["CREATE DATABASE AISGEN_NORMAL", "GO", "USE AISGEN_NORMAL", "GO"]
    for i in range(1, tables + 1):
        cols = ", ".join(f"{c} {t} NULL" for c, t in GENERATED_COLUMNS)
        out += [f"CREATE TABLE t_gen_{i:05d} ({cols})", "GO"]
    out += ["CREATE TABLE accinformation (ccaption varchar(50) NULL, cvalue varchar(100) NULL)",
            "INSERT INTO accinformation VALUES ('版本标志', '8.21906')", "GO"]
    out += database_header("AISGEN_SCRIPTED")
    out += table("accinformation", [("ccaption", "varchar(50)"), ("cvalue", "varchar(100)")], None, None)
    out += ["INSERT [dbo].[accinformation] ([ccaption], [cvalue]) VALUES (N'版本标志', N'8.21906')", "GO"]
    for i in range(1, tables + 1):
        name = f"t_gen_{i:05d}"
        cols = [(c, "nvarchar(120)" if c == "fname" and i % 100 == 0 else t) for c, t in GENERATED_COLUMNS]
        out += table(name, cols, "fid", "fid")
        out += [f"ALTER TABLE [dbo].[{name}] ADD  CONSTRAINT [DF_{name}_fstate]  DEFAULT ((0)) FOR [fstate]", "GO",
                f"CREATE NONCLUSTERED INDEX [IX_{name}_fnumber] ON [dbo].[{name}]", "(", "\t[fnumber] ASC",
                f")WITH ({WITH_CREATE_INDEX}) ON [PRIMARY]", "GO"]
        if i % 50 == 0:
            out += [f"CREATE VIEW [dbo].[v_gen_{i:05d}]", "AS",
                    f"SELECT fid, fnumber, fname, famount FROM dbo.{name} WHERE fstate = 0", "GO"]
    out += ["CREATE PROCEDURE [dbo].[p_gen_count] AS", "SELECT count(*) FROM sysobjects WHERE xtype = 'U'", "GO",
            "USE [master]", "GO"]
    pathlib.Path(out_path).write_text("\r\n".join(out) + "\r\n", encoding="utf-8")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tables", type=int)
    parser.add_argument("--out")
    args = parser.parse_args()
    if args.tables:
        generated(args.tables, args.out)
    else:
        demo()


if __name__ == "__main__":
    main()
