// Reading the results of one executed batch from an ODBC statement: column names, rows as
// UTF-8 text, and the remaining results, so that an error raised by a later statement of the
// batch reaches the caller.
//
// Text in UTF-16 (nvarchar, nchar, ntext) is fetched as SQL_C_WCHAR, as it comes off the wire,
// and turned into UTF-8 here; everything else is fetched as SQL_C_CHAR, which the driver gives in
// UTF-8 since the connection asks for it (varchar data in the server's code page included).
// Nothing here keeps state between calls besides the statement itself.
#pragma once

#include "db/odbc_headers.h"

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


// Reads the rows of the current result in order. Columns of bounded size are fetched in blocks
// of rows into bound buffers. A result with a column too wide to bind is fetched a row at a time:
// the columns before the first such column stay bound, that one and those after it are read by
// SQLGetData, which ODBC allows without any driver extension. At the end
// of the result the statement is left as it was found: nothing bound, one row per fetch. The
// reader never touches the statement outside next(), so it may outlive a statement that the
// connection has freed. It must not move while it reads (the driver holds its addresses).
class RowReader {
 public:
  RowReader(SQLHSTMT statement, const std::vector<ColumnInfo>& columns);
  RowReader(const RowReader&) = delete;
  RowReader& operator=(const RowReader&) = delete;

  // The next row into `row`, one cell per column; false at the end of the result.
  bool next(std::vector<Cell>& row);

 private:
  void finish();
  Cell boundCell(std::size_t column) const;

  SQLHSTMT statement_;
  std::vector<ColumnInfo> columns_;
  std::vector<SQLULEN> widths_;   // bytes per bound value, for the bound columns (the first ones)
  std::vector<std::vector<char16_t>> buffers_;  // char16_t: UTF-16 values start aligned
  std::vector<std::vector<SQLLEN>> indicators_;
  SQLULEN fetched_ = 0;           // rows in the current block
  std::size_t cursor_ = 0;        // the next row of the block to hand out
  bool finished_ = false;
};

// Appends every remaining row of the current result to `cells`, row-major.
void FetchAll(SQLHSTMT statement, const std::vector<ColumnInfo>& columns, std::vector<Cell>& cells);

// Reads and discards the results after the current one; throws for the first error among them.
void DrainResults(SQLHSTMT statement);

}  // namespace db
