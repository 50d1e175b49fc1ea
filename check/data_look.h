// After a check: which of the longer columns hold values that do not fit the normal account
// set's column. The statements, what their rows mean, and the results as text and as CSV.
//
// Everything here only reads: the column list is the check's comparison as a SELECT (its result
// lines are never parsed), and each column gets a SELECT by its type family. Names reach the
// server only as delimited identifiers, as in the check. Plain C++, no window, no connection;
// core/data_look_run.h runs these statements.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace check {

// A column longer in the problem account set than the same table and column in the normal one.
struct LongerColumn {
  std::int64_t tableId = 0;   // the table's id in the problem set's sysobjects
  std::string table;          // UTF-8, as the catalogue has them
  std::string owner;          // "" when the server names none
  std::string column;
  int type = 0;               // syscolumns.xtype, problem side
  int normalType = 0;         // syscolumns.xtype, normal side
  long problemLength = 0;     // bytes, syscolumns.length (-1 for max)
  long normalLength = 0;
  int problemPrecision = 0, problemScale = 0;
  int normalPrecision = 0, normalScale = 0;
};

// The comparison of the check as one SELECT, run on a connection whose database is the problem
// account set (the owner is that database's user name for the table's uid).
std::string longerColumnsQuery(const std::string& problemDb, const std::string& normalDb);

// One row of that query, its cells in the query's order as UTF-8 text (NULL as nullopt).
LongerColumn readLongerColumn(const std::vector<std::optional<std::string>>& cells);

// The SQL Server name of a syscolumns.xtype ("nvarchar"); "xtype <n>" for one it does not know.
std::string typeName(int xtype);

// What to run for one column. countStatement gives one row: the number of rows whose value does
// not fit, and the largest such length (NULL when none). It is empty when the type family
// cannot tell, or when every value fits (the normal column is max).
struct ColumnPlan {
  bool cannotTell = false;
  bool alwaysFits = false;
  bool longestIsValue = false;  // numbers: the largest absolute value, read by integerDigits
  std::string countStatement;
};
ColumnPlan planColumn(const std::string& problemDb, const LongerColumn& column);

// The digits before the decimal point of a number as the server renders it ("-0012.50" -> 2).
std::int64_t integerDigits(const std::string& value);

// Up to three rows that do not fit, longest first: the `keyColumns` (as keyColumnsQuery found
// them), then the value's beginning. Only for a column whose plan has a count statement.
std::string examplesStatement(const std::string& problemDb, const LongerColumn& column,
                              const std::vector<std::string>& keyColumns);

// The table's key: the primary key's columns, or the first unique index's, in key order; one
// row per key column of every such index (indid, name), the wanted one first.
std::string keyColumnsQuery(const std::string& problemDb, std::int64_t tableId);

struct Example {
  std::vector<std::pair<std::string, std::string>> key;  // column name, value ("<NULL>" for NULL)
  std::string value;  // the value's beginning, as the server renders it
};

struct ColumnResult {
  enum class Outcome { Checked, CannotTell, TimedOut, Cancelled, Failed };
  LongerColumn column;
  Outcome outcome = Outcome::Checked;
  std::int64_t rows = 0;                  // rows whose value does not fit (Checked)
  std::optional<std::int64_t> longest;    // bytes for text and binary, integer digits for numbers
  std::vector<Example> examples;
  std::string error;                      // Failed: the provider's description
  long timeoutSeconds = 0;                // TimedOut: the time-out that ran out
};

// The grid's header and one result as its seven cells, in the same order.
const std::vector<std::string>& resultHeader();
std::vector<std::string> resultCells(const ColumnResult& result);

// The progress line: "正在检查 12/40：t_voucher.fexplanation" (`position` from 1).
std::string progressText(std::size_t position, std::size_t total, const LongerColumn& column);

// The results as a CSV file's bytes: UTF-8 with a byte-order mark, CRLF lines, the header first.
// A cell that a spreadsheet would take for a formula (=, +, -, @ first) is kept as text.
std::string resultsCsv(const std::vector<ColumnResult>& results);

}  // namespace check
