// Reading the results of one executed batch from an ODBC statement: column names, rows as
// UTF-8 text, and the remaining results, so that an error raised by a later statement of the
// batch reaches the caller.
//
// Values are fetched as SQL_C_CHAR; the connection asks the driver for UTF-8, so varchar data in
// the server's code page and nvarchar data both arrive as UTF-8. Nothing here keeps state
// between calls besides the statement itself.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <optional>
#include <string>
#include <vector>

namespace db {

struct ColumnInfo {
  std::string name;           // UTF-8
  SQLSMALLINT sqlType = 0;    // SQL_VARCHAR, SQL_WVARCHAR, SQL_INTEGER, ...
  SQLULEN size = 0;           // characters (or bytes for varchar); 0 when unbounded
};

using Cell = std::optional<std::string>;

// Steps from the current result to the first one that has columns, reading past row counts.
// Returns false (and has read every result) when the batch has none left.
bool SkipToRows(SQLHSTMT statement);

std::vector<ColumnInfo> DescribeColumns(SQLHSTMT statement);

// Fetches the next row of the current result into `row` (one cell per column); false at its end.
bool FetchRow(SQLHSTMT statement, std::size_t columnCount, std::vector<Cell>& row);

// Appends every remaining row of the current result to `cells`, row-major. Columns of bounded
// size are fetched in blocks of rows into bound buffers; a result with an unbounded column is
// read row by row.
void FetchAll(SQLHSTMT statement, const std::vector<ColumnInfo>& columns, std::vector<Cell>& cells);

// Reads and discards the results after the current one; throws for the first error among them.
void DrainResults(SQLHSTMT statement);

}  // namespace db
