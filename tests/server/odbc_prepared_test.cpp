// Prepared statements through the real ODBC stack: FreeTDS turns SQLPrepare/SQLExecute into
// sp_prepare, sp_prepexec, sp_execute and sp_unprepare; unixODBC's isql prepares everything.
// And ODBC's catalog functions, which FreeTDS sends as RPCs to sp_tables, sp_columns, ... (and
// SQLGetTypeInfo as a batch "sp_datatype_info_100 93,3"), as isql's help and every database
// browser use them.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <string>

#include "devserver_process.h"
#include "run_process.h"

namespace {

// The fixture starts the server with this password and connectString logs in with it, so both
// sides change together. It sits inside PWD={...}, where a closing brace would end the value
// early.
const std::string kPassword = "Prep4red-Pa55";

// TDS 7.4 and the UTF-8 client charset let the tests compare Chinese text as plain UTF-8 literals.
// DATABASE={tempdb} decides where unqualified tables go, and the catalog test expects that name in
// its rows.
std::string connectString(int port) {
  return "DRIVER={FreeTDS};SERVER={127.0.0.1};PORT=" + std::to_string(port) +
         ";TDS_Version=7.4;UID={SA};PWD={" + kPassword + "};DATABASE={tempdb};ClientCharset=UTF-8;";
}

// The diagnostics of a handle, "native: text" per record.
std::string diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
  std::string out;
  SQLCHAR state[6], text[1024];
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  // Diagnostic records count from 1. Only SQL_SUCCESS continues the loop, so it ends at
  // SQL_NO_DATA after the last record, and also at a record whose text does not fit the buffer.
  // Reading does not consume the records, so a test may call this twice for one error.
  for (SQLSMALLINT i = 1; SQLGetDiagRec(type, handle, i, state, &native, text, sizeof text, &length) == SQL_SUCCESS; ++i)
    out += std::to_string(native) + ": " + reinterpret_cast<char*>(text) + "\n";
  return out;
}

// One server process serves the whole suite, while each test gets its own environment and
// connection. Tables therefore outlast the connection that made them, which is why the tests use
// distinct table names and drop them at the end.
class OdbcPrepared : public testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new testsupport::DevServerProcess(kPassword); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_), SQL_SUCCESS);
    // The ODBC version has to be set before a connection handle is allocated from the environment;
    // the driver manager refuses the allocation otherwise.
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_), SQL_SUCCESS);
    std::string cs = connectString(server_->port());
    SQLRETURN r = SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR*>(cs.data()), SQL_NTS, nullptr, 0,
                                   nullptr, SQL_DRIVER_NOPROMPT);
    ASSERT_TRUE(SQL_SUCCEEDED(r)) << diagnostics(SQL_HANDLE_DBC, dbc_);
  }
  // googletest also runs this when an ASSERT in SetUp fails, so a handle may still be null here.
  // The order matters: disconnect, then free the connection, then the environment that owns it.
  void TearDown() override {
    SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }

  // The caller frees the handle. EXPECT is used because ASSERT returns without a value and
  // compiles only in void functions.
  SQLHSTMT statement() {
    SQLHSTMT s = SQL_NULL_HSTMT;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &s), SQL_SUCCESS);
    return s;
  }
  void direct(const std::string& sql) {
    SQLHSTMT s = statement();
    SQLRETURN r = SQLExecDirect(s, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
    // ODBC 3 returns SQL_NO_DATA for a searched update or delete that touches no row, so that
    // counts as success. A failure is recorded but the test goes on.
    EXPECT_TRUE(SQL_SUCCEEDED(r) || r == SQL_NO_DATA) << sql << "\n" << diagnostics(SQL_HANDLE_STMT, s);
    SQLFreeHandle(SQL_HANDLE_STMT, s);
  }
  // Every row of the open result, columns joined by '|', rows by ';'.
  static std::string rows(SQLHSTMT s) {
    std::string out;
    SQLSMALLINT n = 0;
    SQLNumResultCols(s, &n);
    while (SQL_SUCCEEDED(SQLFetch(s))) {
      for (SQLSMALLINT c = 1; c <= n; ++c) {
        char buf[256];
        SQLLEN len = 0;
        // Called once per column, so a value longer than 255 bytes arrives cut to what fits, with
        // its terminator.
        SQLGetData(s, c, SQL_C_CHAR, buf, sizeof buf, &len);
        // The length is checked first because a NULL leaves buf unfilled. Two rows (1, 10) and (2,
        // NULL) give "1|10;2|NULL;".
        out += (c > 1 ? "|" : "") + (len == SQL_NULL_DATA ? std::string("NULL") : std::string(buf));
      }
      out += ";";
    }
    // Closing the cursor keeps the statement prepared and lets it execute again; with the cursor
    // open, the next execute would fail with an invalid cursor state.
    SQLCloseCursor(s);
    return out;
  }

  static testsupport::DevServerProcess* server_;
  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
};

testsupport::DevServerProcess* OdbcPrepared::server_ = nullptr;

TEST_F(OdbcPrepared, DescribeBeforeExecuteThenRunAgainWithNewValues) {
  direct("create table prep_accounts (FID int, FName nvarchar(40))");
  direct("insert into prep_accounts values (1, N'现金'), (2, N'银行存款'), (3, N'应收账款')");
  SQLHSTMT s = statement();
  ASSERT_EQ(SQLPrepare(s, reinterpret_cast<SQLCHAR*>(const_cast<char*>(
                              "select FName, FID * 10 as Ten from prep_accounts where FID >= ? order by FID")),
                       SQL_NTS),
            SQL_SUCCESS);
  // Binding stores the address of this variable, not its value. The driver reads it at each
  // SQLExecute, so it must live until the last one.
  SQLINTEGER from = 2;
  ASSERT_TRUE(SQL_SUCCEEDED(SQLBindParameter(s, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &from, 0, nullptr)));
  // Asking for the columns before running makes the driver prepare alone (sp_prepare).
  SQLSMALLINT columns = 0;
  ASSERT_TRUE(SQL_SUCCEEDED(SQLNumResultCols(s, &columns))) << diagnostics(SQL_HANDLE_STMT, s);
  EXPECT_EQ(columns, 2);
  SQLCHAR name[64];
  SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
  SQLULEN size = 0;
  ASSERT_TRUE(SQL_SUCCEEDED(SQLDescribeCol(s, 1, name, sizeof name, &nameLength, &type, &size, &digits, &nullable)));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name)), "FName");
  // The size counts characters, so nvarchar(40) reports 40 and not its 80 bytes.
  EXPECT_EQ(size, 40u);
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(s))) << diagnostics(SQL_HANDLE_STMT, s);
  EXPECT_EQ(rows(s), "银行存款|20;应收账款|30;");
  // Assigning the bound variable is enough for the second run, with no new prepare or bind. FID >=
  // 3 now leaves only the third row, 3 * 10 = 30.
  from = 3;
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(s))) << diagnostics(SQL_HANDLE_STMT, s);
  EXPECT_EQ(rows(s), "应收账款|30;");
  SQLFreeHandle(SQL_HANDLE_STMT, s);
  direct("drop table prep_accounts");
}

TEST_F(OdbcPrepared, PreparedInsertRunsOncePerExecuteAndErrorsKeepTheirNumbers) {
  direct("create table prep_rows (n int, d int)");
  SQLHSTMT s = statement();
  ASSERT_EQ(SQLPrepare(s, reinterpret_cast<SQLCHAR*>(const_cast<char*>("insert into prep_rows values (?, 10 / ?)")),
                       SQL_NTS),
            SQL_SUCCESS);
  SQLINTEGER n = 0, d = 0;
  SQLBindParameter(s, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &n, 0, nullptr);
  SQLBindParameter(s, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &d, 0, nullptr);
  for (int i = 1; i <= 3; ++i) {
    n = i;
    d = i;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(s))) << i << diagnostics(SQL_HANDLE_STMT, s);
    SQLLEN count = 0;
    SQLRowCount(s, &count);
    // A count of 1 for each execute, together with the final select, shows that preparing does not
    // insert a row of its own.
    EXPECT_EQ(count, 1);
  }
  // n is still 3 here, so the failing row would be (3, 10 / 0). The server's divide-by-zero
  // number, 8134, must reach the client unchanged.
  d = 0;
  EXPECT_EQ(SQLExecute(s), SQL_ERROR);
  EXPECT_NE(diagnostics(SQL_HANDLE_STMT, s).find("8134: "), std::string::npos) << diagnostics(SQL_HANDLE_STMT, s);
  SQLFreeHandle(SQL_HANDLE_STMT, s);

  SQLHSTMT q = statement();
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(q, reinterpret_cast<SQLCHAR*>(const_cast<char*>("select n, d from prep_rows order by n")), SQL_NTS)));
  // Integer division gives 10 / 1 = 10, 10 / 2 = 5 and 10 / 3 = 3. A statement run twice would
  // show a duplicate row, and the failed fourth execute must leave none.
  EXPECT_EQ(rows(q), "1|10;2|5;3|3;");
  SQLFreeHandle(SQL_HANDLE_STMT, q);
  direct("drop table prep_rows");
}

TEST_F(OdbcPrepared, IsqlRunsStatements) {
  // With -k isql takes a full connection string instead of a DSN, -b suppresses prompts and -v
  // prints the server's error text, which the checks below need. Each input line is one statement.
  auto r = servertest::runProcess({"isql", "-k", connectString(server_->port()), "-b", "-v"},
                                  "select 40 + 2 as answer\nselect name from sys.databases where database_id = 2\n"
                                  "select * from no_such_table\n");
  EXPECT_NE(r.output.find("| 42"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("| tempdb"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Invalid object name 'no_such_table'."), std::string::npos) << r.output;
  // The procedure that carries the statement must not show up in what the user reads, not even
  // with the error from the third statement.
  EXPECT_EQ(r.output.find("sp_prepexec"), std::string::npos) << r.output;
}

// Columns `wanted` (1-based) of every row of the open result, as rows() joins them.
std::string columns(SQLHSTMT s, std::initializer_list<int> wanted) {
  std::string out;
  while (SQL_SUCCEEDED(SQLFetch(s))) {
    bool firstColumn = true;
    for (int c : wanted) {
      char buf[256];
      SQLLEN len = 0;
      SQLGetData(s, static_cast<SQLUSMALLINT>(c), SQL_C_CHAR, buf, sizeof buf, &len);
      out += (firstColumn ? "" : "|") + (len == SQL_NULL_DATA ? std::string("NULL") : std::string(buf));
      firstColumn = false;
    }
    out += ";";
  }
  SQLCloseCursor(s);
  return out;
}

// ODBC declares its input strings as non-const SQLCHAR*, hence the cast for literals.
SQLCHAR* text(const char* s) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s)); }

TEST_F(OdbcPrepared, CatalogFunctionsDescribeTablesColumnsKeysAndTypes) {
  direct("create table cat_voucher (FID int not null constraint PK_cat_voucher primary key, "
         "FName nvarchar(40), FAmount decimal(18,2) not null, FDate datetime)");
  direct("create view cat_voucher_names as select FName from cat_voucher");
  // One statement handle serves all the catalog calls below; this works because rows() and
  // columns() close the cursor each time.
  SQLHSTMT s = statement();

  // The name argument is a search pattern, so "cat_%" finds both the table and the view.
  ASSERT_TRUE(SQL_SUCCEEDED(SQLTables(s, nullptr, 0, nullptr, 0, text("cat_%"), SQL_NTS, nullptr, 0)))
      << diagnostics(SQL_HANDLE_STMT, s);
  EXPECT_EQ(rows(s), "tempdb|dbo|cat_voucher|TABLE|NULL;tempdb|dbo|cat_voucher_names|VIEW|NULL;");
  ASSERT_TRUE(SQL_SUCCEEDED(SQLTables(s, nullptr, 0, nullptr, 0, text("cat_%"), SQL_NTS, text("VIEW"), SQL_NTS)));
  EXPECT_EQ(columns(s, {3, 4}), "cat_voucher_names|VIEW;");

  // Name, DATA_TYPE, TYPE_NAME, COLUMN_SIZE, DECIMAL_DIGITS, NULLABLE, ORDINAL_POSITION.
  ASSERT_TRUE(SQL_SUCCEEDED(SQLColumns(s, nullptr, 0, nullptr, 0, text("cat_voucher"), SQL_NTS, nullptr, 0)))
      << diagnostics(SQL_HANDLE_STMT, s);
  // FName is -9 (SQL_WVARCHAR) with no decimal digits, hence NULL. FDate is 23 wide, the length of
  // "yyyy-mm-dd hh:mm:ss.fff", with 3 fractional digits. Nullability follows the create statement:
  // 0 for the two not null columns, 1 for the others.
  EXPECT_EQ(columns(s, {4, 5, 6, 7, 9, 11, 17}),
            "FID|4|int|10|0|0|1;FName|-9|nvarchar|40|NULL|1|2;FAmount|3|decimal|18|2|0|3;"
            "FDate|93|datetime|23|3|1|4;");

  ASSERT_TRUE(SQL_SUCCEEDED(SQLPrimaryKeys(s, nullptr, 0, nullptr, 0, text("cat_voucher"), SQL_NTS)))
      << diagnostics(SQL_HANDLE_STMT, s);
  EXPECT_EQ(rows(s), "tempdb|dbo|cat_voucher|FID|1|PK_cat_voucher;");

  ASSERT_TRUE(SQL_SUCCEEDED(SQLGetTypeInfo(s, SQL_TYPE_TIMESTAMP))) << diagnostics(SQL_HANDLE_STMT, s);
  // Several server types share one ODBC type, so asking for 93 must return all three, in this
  // order.
  EXPECT_EQ(columns(s, {1, 2}), "datetime|93;smalldatetime|93;datetime2|93;");
  SQLFreeHandle(SQL_HANDLE_STMT, s);
  direct("drop view cat_voucher_names");
  direct("drop table cat_voucher");
}

TEST_F(OdbcPrepared, IsqlHelpListsTablesAndColumns) {
  direct("create table help_accounts (FID int, FName nvarchar(40))");
  auto r = servertest::runProcess({"isql", "-k", connectString(server_->port()), "-b", "-v"},
                                  "help\nhelp help_accounts\n");
  EXPECT_NE(r.output.find("| help_accounts"), std::string::npos) << r.output;
  // A bare help applies no type filter, so system objects have to appear beside the user's table.
  EXPECT_NE(r.output.find("| sysobjects"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("| FName"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("[ISQL]ERROR"), std::string::npos) << r.output;
  direct("drop table help_accounts");
}

}  // namespace
