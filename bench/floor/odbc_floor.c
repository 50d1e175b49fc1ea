/* The floor the tool's database figures are set against: the least an ODBC program does for the
 * same work. It loads the driver first, as the tool does while the user types, then times
 * SQLDriverConnect with the connection string it is given, SQLExecDirect of each statement and
 * SQLFetch of every row into bound buffers, and the disconnect; prints "floor_s SECONDS" and
 * "rows N". A benchmark, never a test.
 *
 *   odbc_floor DRIVER CONNECTION-STRING STATEMENT...
 */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

static double now(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

static int failed(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const char* what) {
  if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) return 0;
  SQLCHAR state[6], text[512];
  SQLINTEGER native;
  SQLSMALLINT length;
  if (SQL_SUCCEEDED(SQLGetDiagRec(type, handle, 1, state, &native, text, sizeof text, &length)))
    fprintf(stderr, "odbc_floor: %s: %s %s\n", what, state, text);
  else
    fprintf(stderr, "odbc_floor: %s failed\n", what);
  return 1;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: odbc_floor DRIVER CONNECTION-STRING STATEMENT...\n");
    return 2;
  }
  SQLHENV env;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);

  /* The driver loaded, no server reached: a browse request that names the driver alone. */
  SQLHDBC preload;
  SQLAllocHandle(SQL_HANDLE_DBC, env, &preload);
  char browse[256];
  snprintf(browse, sizeof browse, "DRIVER={%s};", argv[1]);
  SQLCHAR out[1024];
  SQLSMALLINT outLength;
  SQLBrowseConnect(preload, (SQLCHAR*)browse, SQL_NTS, out, sizeof out, &outLength);
  SQLDisconnect(preload);
  SQLFreeHandle(SQL_HANDLE_DBC, preload);

  double start = now();
  SQLHDBC dbc;
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  if (failed(SQLDriverConnect(dbc, NULL, (SQLCHAR*)argv[2], SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT),
             SQL_HANDLE_DBC, dbc, "connect"))
    return 1;
  long rows = 0;
  for (int i = 3; i < argc; ++i) {
    SQLHSTMT stmt;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)argv[i], SQL_NTS);
    if (failed(rc, SQL_HANDLE_STMT, stmt, "execute")) return 1;
    do {
      SQLSMALLINT columns = 0;
      SQLNumResultCols(stmt, &columns);
      static char buffers[8][1024];
      static SQLLEN lengths[8];
      for (SQLSMALLINT c = 0; c < columns && c < 8; ++c)
        SQLBindCol(stmt, c + 1, SQL_C_CHAR, buffers[c], sizeof buffers[c], &lengths[c]);
      while (columns > 0 && SQL_SUCCEEDED(SQLFetch(stmt))) ++rows;
      SQLFreeStmt(stmt, SQL_UNBIND);
    } while (SQL_SUCCEEDED(SQLMoreResults(stmt)));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  }
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  printf("floor_s %.6f\nrows %ld\n", now() - start, rows);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return 0;
}
