#!/usr/bin/env python3
"""Writes 02_accounts.sql: two demo account sets, a normal one and a problem one.

Both start from one schema of plausible accounting tables. The problem account set then differs
the way a failed fiscal-year rollover leaves a database: some columns widened (by a hand-made
patch or an older upgrade script), some narrower, some only on one side, whole tables only on one
side. Run it again after changing the tables below; the output is committed beside it.
"""
import pathlib

NORMAL = "AIS20250101"
PROBLEM = "AIS20260101"

# table -> [(column, type)]; the schema both account sets start from.
BASE = {
    "accinformation": [("ccaption", "varchar(50)"), ("cvalue", "varchar(100)")],
    "gl_account": [("faccountid", "int"), ("fnumber", "varchar(40)"), ("fname", "varchar(80)"),
                   ("ffullname", "nvarchar(255)"), ("flevel", "smallint"), ("fdc", "smallint"),
                   ("fhelpcode", "varchar(40)"), ("fisdetail", "bit")],
    "gl_voucher": [("fvoucherid", "int"), ("fyear", "int"), ("fperiod", "int"),
                   ("fgroupid", "int"), ("fnumber", "int"), ("fdate", "datetime"),
                   ("fexplanation", "varchar(255)"), ("fpreparer", "varchar(30)"),
                   ("fchecker", "varchar(30)"), ("fattachments", "int")],
    "gl_voucher_entry": [("fvoucherid", "int"), ("fentryid", "int"), ("faccountid", "int"),
                         ("fexplanation", "varchar(255)"), ("fdebit", "decimal(18,4)"),
                         ("fcredit", "decimal(18,4)"), ("fcurrencyid", "int"),
                         ("fexchangerate", "decimal(18,8)"), ("fquantity", "decimal(18,4)")],
    "gl_balance": [("fyear", "int"), ("fperiod", "int"), ("faccountid", "int"),
                   ("fcurrencyid", "int"), ("fbegbalance", "decimal(18,4)"),
                   ("fdebit", "decimal(18,4)"), ("fcredit", "decimal(18,4)"),
                   ("fendbalance", "decimal(18,4)")],
    "gl_period": [("fyear", "int"), ("fperiod", "int"), ("fstartdate", "datetime"),
                  ("fenddate", "datetime"), ("fclosed", "bit")],
    "gl_voucher_group": [("fgroupid", "int"), ("fname", "varchar(20)"), ("flimitmulti", "varchar(255)")],
    "gl_explanation": [("fid", "int"), ("fcode", "varchar(20)"), ("ftext", "varchar(255)")],
    "bd_currency": [("fcurrencyid", "int"), ("fnumber", "varchar(10)"), ("fname", "varchar(40)"),
                    ("fscale", "smallint"), ("fexchangerate", "decimal(18,8)")],
    "bd_unit": [("funitid", "int"), ("fnumber", "varchar(20)"), ("fname", "varchar(40)"),
                ("fcoefficient", "decimal(18,6)")],
    "bd_department": [("fdeptid", "int"), ("fnumber", "varchar(30)"), ("fname", "varchar(80)"),
                      ("fmanager", "varchar(30)"), ("fphone", "varchar(30)"), ("fnote", "varchar(255)")],
    "bd_employee": [("fempid", "int"), ("fnumber", "varchar(30)"), ("fname", "varchar(40)"),
                    ("fdeptid", "int"), ("fgender", "char(2)"), ("fidcard", "varchar(18)"),
                    ("fmobile", "varchar(20)"), ("femail", "varchar(60)"), ("faddress", "nvarchar(100)")],
    "bd_project": [("fprojectid", "int"), ("fnumber", "varchar(30)"), ("fname", "nvarchar(80)"),
                   ("fbegindate", "datetime"), ("fenddate", "datetime")],
    "bd_settlement": [("fid", "int"), ("fnumber", "varchar(20)"), ("fname", "varchar(40)")],
    "ar_customer": [("fcustid", "int"), ("fnumber", "varchar(30)"), ("fname", "nvarchar(80)"),
                    ("fshortname", "varchar(40)"), ("ftaxno", "varchar(30)"), ("fbank", "varchar(80)"),
                    ("fbankaccount", "varchar(40)"), ("faddress", "nvarchar(100)"),
                    ("fcontact", "varchar(30)"), ("fphone", "varchar(30)"),
                    ("fcreditlimit", "decimal(18,2)")],
    "ar_receivable": [("fbillid", "int"), ("fbillno", "varchar(30)"), ("fcustid", "int"),
                      ("fdate", "datetime"), ("famount", "decimal(18,2)"), ("fexplanation", "varchar(255)")],
    "ar_receipt": [("fbillid", "int"), ("fbillno", "varchar(30)"), ("fcustid", "int"),
                   ("fdate", "datetime"), ("famount", "decimal(18,2)"), ("fsettlementid", "int")],
    "ap_supplier": [("fsuppid", "int"), ("fnumber", "varchar(30)"), ("fname", "nvarchar(80)"),
                    ("ftaxno", "varchar(30)"), ("fbank", "varchar(80)"), ("fbankaccount", "varchar(40)"),
                    ("faddress", "nvarchar(100)"), ("fcontact", "varchar(30)")],
    "ap_payable": [("fbillid", "int"), ("fbillno", "varchar(30)"), ("fsuppid", "int"),
                   ("fdate", "datetime"), ("famount", "decimal(18,2)"), ("fexplanation", "varchar(255)")],
    "ap_payment": [("fbillid", "int"), ("fbillno", "varchar(30)"), ("fsuppid", "int"),
                   ("fdate", "datetime"), ("famount", "decimal(18,2)")],
    "ic_item": [("fitemid", "int"), ("fnumber", "varchar(40)"), ("fname", "nvarchar(80)"),
                ("fmodel", "varchar(80)"), ("funitid", "int"), ("fbarcode", "varchar(40)"),
                ("fnote", "varchar(255)")],
    "ic_warehouse": [("fstockid", "int"), ("fnumber", "varchar(20)"), ("fname", "varchar(60)"),
                     ("faddress", "varchar(100)")],
    "ic_inventory": [("fitemid", "int"), ("fstockid", "int"), ("fbatchno", "varchar(30)"),
                     ("fqty", "decimal(18,4)"), ("famount", "decimal(18,2)")],
    "ic_bill": [("fbillid", "int"), ("fbillno", "varchar(30)"), ("fbilltype", "smallint"),
                ("fdate", "datetime"), ("fstockid", "int"), ("fnote", "varchar(255)")],
    "ic_bill_entry": [("fbillid", "int"), ("fentryid", "int"), ("fitemid", "int"),
                      ("fqty", "decimal(18,4)"), ("fprice", "decimal(18,6)"),
                      ("famount", "decimal(18,2)"), ("fnote", "varchar(255)")],
    "fa_card": [("fcardid", "int"), ("fnumber", "varchar(30)"), ("fname", "nvarchar(80)"),
                ("fcategoryid", "int"), ("fdeptid", "int"), ("forigvalue", "decimal(18,2)"),
                ("fusedate", "datetime"), ("flocation", "varchar(80)")],
    "fa_category": [("fcategoryid", "int"), ("fnumber", "varchar(20)"), ("fname", "varchar(60)"),
                    ("flife", "int"), ("fmethod", "varchar(20)")],
    "fa_depreciation": [("fcardid", "int"), ("fyear", "int"), ("fperiod", "int"),
                        ("famount", "decimal(18,2)")],
    "cn_bank_account": [("faccountid", "int"), ("fbank", "varchar(80)"), ("faccountno", "varchar(40)"),
                        ("fcurrencyid", "int")],
    "cn_journal": [("fid", "int"), ("faccountid", "int"), ("fdate", "datetime"),
                   ("fexplanation", "varchar(255)"), ("fdebit", "decimal(18,2)"),
                   ("fcredit", "decimal(18,2)"), ("fcheckno", "varchar(30)")],
    "rp_report": [("freportid", "int"), ("fname", "varchar(80)"), ("fformula", "varchar(1000)"),
                  ("fnote", "nvarchar(100)")],
    "sys_user": [("fuserid", "int"), ("fname", "varchar(30)"), ("fdescription", "varchar(80)"),
                 ("fdeptid", "int"), ("fforbidden", "bit")],
    "sys_log": [("fid", "int"), ("fuserid", "int"), ("fdate", "datetime"),
                ("faction", "varchar(80)"), ("fdetail", "nvarchar(400)")],
    "sys_parameter": [("fkey", "varchar(40)"), ("fvalue", "varchar(255)"), ("fnote", "varchar(80)")],
}

# What the problem account set changes: (table, column) -> new type, or None to drop it.
PROBLEM_COLUMNS = {
    ("accinformation", "cvalue"): "varchar(255)",          # 255 against 100
    ("gl_account", "fname"): "varchar(120)",               # longer
    ("gl_account", "ffullname"): "nvarchar(600)",           # 1200 bytes against 510: "*" against 510
    ("gl_voucher", "fexplanation"): "varchar(500)",         # longer, still three digits
    ("gl_voucher_entry", "fexplanation"): "varchar(500)",
    ("gl_voucher_entry", "fdebit"): "decimal(28,10)",       # 13 bytes against 9
    ("gl_voucher_group", "flimitmulti"): "varchar(2000)",   # "*" against 255
    ("bd_department", "fname"): "varchar(60)",              # shorter: no line
    ("bd_employee", "faddress"): "nvarchar(200)",           # 400 against 200
    ("bd_employee", "fmobile"): "varchar(20)",              # equal: no line
    ("ar_customer", "fname"): "nvarchar(200)",
    ("ar_customer", "fbank"): "varchar(40)",                # shorter: no line
    ("ap_supplier", "fname"): "nvarchar(200)",
    ("ic_item", "fmodel"): "varchar(255)",
    ("ic_item", "fbarcode"): None,                          # only in the normal set
    ("ic_bill_entry", "fnote"): "nvarchar(500)",            # 1000 against 255: "*" against 255
    ("fa_card", "flocation"): "varchar(100)",
    ("rp_report", "fformula"): "varchar(1500)",             # both 1000 or more: "*" against "*"
    ("sys_log", "fdetail"): "nvarchar(1000)",               # 2000 against 800: "*" against 800
    ("cn_journal", "fcheckno"): "char(40)",                 # other type, longer
}
# Columns only the problem account set has (no line: nothing to compare with).
PROBLEM_EXTRA_COLUMNS = {
    "gl_voucher": [("fsourcebillno", "varchar(60)")],
    "ic_item": [("fbarcode2", "varchar(80)")],
}
# Whole tables on one side only.
PROBLEM_ONLY_TABLES = {
    "gl_voucher_import": [("fid", "int"), ("fbatch", "varchar(60)"), ("fmessage", "nvarchar(500)")],
}
NORMAL_ONLY_TABLES = {
    "ic_serial": [("fitemid", "int"), ("fserialno", "varchar(60)")],
}

ACCINFORMATION = {
    NORMAL: [("版本标志", "8.21905"), ("账套名称", "示例商贸有限公司2025"), ("启用年度", "2025"),
             ("启用期间", "1"), ("本位币", "人民币"), ("会计期间数", "12")],
    PROBLEM: [("版本标志", "8.21905"), ("账套名称", "示例商贸有限公司2026"), ("启用年度", "2026"),
              ("启用期间", "1"), ("本位币", "人民币"), ("会计期间数", "12")],
}

SAMPLE_ROWS = {
    "bd_currency": ["(1, 'RMB', '人民币', 2, 1)", "(2, 'USD', '美元', 2, 7.1)", "(3, 'HKD', '港币', 2, 0.91)"],
    "gl_account": ["(1001, '1001', '库存现金', N'库存现金', 1, 1, 'kcxj', 1)",
                   "(1002, '1002', '银行存款', N'银行存款', 1, 1, 'yhck', 0)",
                   "(1122, '1122', '应收账款', N'应收账款', 1, 1, 'yszk', 1)",
                   "(2202, '2202', '应付账款', N'应付账款', 1, -1, 'yfzk', 1)",
                   "(6001, '6001', '主营业务收入', N'主营业务收入', 1, -1, 'zyywsr', 1)"],
    "bd_department": ["(1, '01', '财务部', '张会计', '010-5550101', NULL)",
                      "(2, '02', '销售部', '李经理', '010-5550102', '')"],
    "sys_parameter": ["('CurrentYear', '{year}', '当前会计年度')", "('CurrentPeriod', '12', '当前会计期间')"],
}


def schema(problem):
    tables = {}
    for table, columns in BASE.items():
        cols = []
        for name, type_ in columns:
            new = PROBLEM_COLUMNS.get((table, name), type_) if problem else type_
            if new is not None:
                cols.append((name, new))
        if problem:
            cols += PROBLEM_EXTRA_COLUMNS.get(table, [])
        tables[table] = cols
    tables.update(PROBLEM_ONLY_TABLES if problem else NORMAL_ONLY_TABLES)
    return tables


def quote(text):
    return "'" + text.replace("'", "''") + "'"


def database(name, problem, year):
    out = [f"CREATE DATABASE {name}", "GO", f"USE {name}", "GO"]
    tables = schema(problem)
    for table, columns in tables.items():
        body = ",\n".join(f"  {col} {type_} NULL" for col, type_ in columns)
        out += [f"CREATE TABLE {table} (\n{body}\n)", "GO"]
    for caption, value in ACCINFORMATION[name]:
        out.append(f"INSERT INTO accinformation (ccaption, cvalue) VALUES ({quote(caption)}, {quote(value)})")
    for table, rows in SAMPLE_ROWS.items():
        names = ", ".join(col for col, _ in tables[table])
        for row in rows:
            out.append(f"INSERT INTO {table} ({names}) VALUES {row.format(year=year)}")
    out.append("GO")
    return out


def main():
    lines = ["-- Generated by generate_accounts.py; edit that script, not this file.",
             f"-- Two demo account sets: {NORMAL} (normal) and {PROBLEM} (the one whose next year",
             "-- fails to be created: some columns wider than in the normal set)."]
    lines += database(NORMAL, False, 2025)
    lines += database(PROBLEM, True, 2026)
    path = pathlib.Path(__file__).with_name("02_accounts.sql")
    path.write_text("\n".join(lines) + "\n", encoding="utf-8")


if __name__ == "__main__":
    main()
