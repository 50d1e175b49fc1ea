// Reading a batch's results; see result_reader.h.
#include "db/result_reader.h"

#include <algorithm>

#include "db/odbc_call.h"
#include "db/utf16.h"

namespace db {
namespace {

// A bound buffer wider than this makes the whole result go row by row.
constexpr SQLULEN kMaxBoundWidth = 64 * 1024;
// Rows fetched per block are chosen to keep the bound buffers near this size.
constexpr std::size_t kBlockBytes = 1 << 20;
constexpr std::size_t kMaxBlockRows = 512;
constexpr std::size_t kGetDataChunk = 8192;

SQLRETURN CheckCommand(SQLRETURN rc, std::initializer_list<SQLRETURN> accepted, SQLHSTMT statement) {
  return Check(rc, accepted, SQL_HANDLE_STMT, statement, CallKind::Command);
}

bool IsText(SQLSMALLINT type) {
  switch (type) {
    case SQL_CHAR: case SQL_VARCHAR: case SQL_LONGVARCHAR:
    case SQL_WCHAR: case SQL_WVARCHAR: case SQL_WLONGVARCHAR:
      return true;
    default:
      return false;
  }
}

bool IsBinary(SQLSMALLINT type) {
  return type == SQL_BINARY || type == SQL_VARBINARY || type == SQL_LONGVARBINARY;
}

// Bytes a value of `column` can take as UTF-8 text, with the terminating NUL; 0 when unbounded.
// One character of the server's code page or one UTF-16 unit becomes at most 3 UTF-8 bytes;
// binary data turns into two hex digits per byte.
SQLULEN BoundWidth(const ColumnInfo& column) {
  if (column.size == 0) return 0;
  SQLULEN factor = IsText(column.sqlType) ? 3 : IsBinary(column.sqlType) ? 2 : 1;
  if (column.size > kMaxBoundWidth / factor) return 0;
  SQLULEN width = std::max<SQLULEN>(column.size * factor, 64) + 1;
  return width > kMaxBoundWidth ? 0 : width;
}

Cell GetCell(SQLHSTMT statement, SQLUSMALLINT column) {
  std::string value;
  char buffer[kGetDataChunk];
  for (;;) {
    SQLLEN indicator = 0;
    SQLRETURN rc = CheckCommand(
        SQLGetData(statement, column, SQL_C_CHAR, buffer, sizeof buffer, &indicator),
        kSucceededOrNoData, statement);
    if (rc == SQL_NO_DATA) break;
    if (indicator == SQL_NULL_DATA) return std::nullopt;
    std::size_t got = (indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof buffer))
                          ? sizeof buffer - 1
                          : static_cast<std::size_t>(indicator);
    value.append(buffer, got);
    if (rc == SQL_SUCCESS || got < sizeof buffer - 1) break;
  }
  return value;
}

void SetStatementAttribute(SQLHSTMT statement, SQLINTEGER attribute, SQLPOINTER value) {
  CheckCommand(SQLSetStmtAttr(statement, attribute, value, 0), kSucceeded, statement);
}

}  // namespace

bool SkipToRows(SQLHSTMT statement) {
  for (;;) {
    SQLSMALLINT columns = 0;
    CheckCommand(SQLNumResultCols(statement, &columns), kSucceeded, statement);
    if (columns > 0) return true;
    if (CheckCommand(SQLMoreResults(statement), kSucceededOrNoData, statement) == SQL_NO_DATA)
      return false;
  }
}

std::vector<ColumnInfo> DescribeColumns(SQLHSTMT statement) {
  SQLSMALLINT count = 0;
  CheckCommand(SQLNumResultCols(statement, &count), kSucceeded, statement);
  std::vector<ColumnInfo> columns;
  for (SQLUSMALLINT i = 1; i <= count; ++i) {
    std::u16string name(256, u'\0');
    SQLSMALLINT nameLength = 0, decimals = 0, nullable = 0;
    ColumnInfo column;
    auto describe = [&] {
      return CheckCommand(
          SQLDescribeColW(statement, i, reinterpret_cast<SQLWCHAR*>(name.data()),
                          static_cast<SQLSMALLINT>(name.size()), &nameLength, &column.sqlType,
                          &column.size, &decimals, &nullable),
          kSucceeded, statement);
    };
    describe();
    if (nameLength >= static_cast<SQLSMALLINT>(name.size())) {
      name.assign(static_cast<std::size_t>(nameLength) + 1, u'\0');
      describe();
    }
    name.resize(static_cast<std::size_t>(std::max<SQLSMALLINT>(nameLength, 0)));
    column.name = Utf16ToUtf8(name);
    columns.push_back(std::move(column));
  }
  return columns;
}

namespace {

// One row by SQLGetData, for results with a column too wide to bind.
bool FetchRow(SQLHSTMT statement, std::size_t columnCount, std::vector<Cell>& row) {
  if (CheckCommand(SQLFetch(statement), kSucceededOrNoData, statement) == SQL_NO_DATA) return false;
  row.clear();
  for (std::size_t i = 1; i <= columnCount; ++i)
    row.push_back(GetCell(statement, static_cast<SQLUSMALLINT>(i)));
  return true;
}

}  // namespace

RowReader::RowReader(SQLHSTMT statement, const std::vector<ColumnInfo>& columns)
    : statement_(statement), columns_(columns) {
  SQLULEN rowBytes = 0;
  for (const auto& column : columns_) {
    widths_.push_back(BoundWidth(column));
    if (widths_.back() == 0) {
      widths_.clear();
      return;
    }
    rowBytes += widths_.back() + sizeof(SQLLEN);
  }
  const std::size_t blockRows = std::clamp<std::size_t>(kBlockBytes / rowBytes, 1, kMaxBlockRows);
  buffers_.resize(columns_.size());
  indicators_.resize(columns_.size());
  SetStatementAttribute(statement_, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN));
  SetStatementAttribute(statement_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(blockRows));
  SetStatementAttribute(statement_, SQL_ATTR_ROWS_FETCHED_PTR, &fetched_);
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    buffers_[c].resize(widths_[c] * blockRows);
    indicators_[c].resize(blockRows);
    CheckCommand(SQLBindCol(statement_, static_cast<SQLUSMALLINT>(c + 1), SQL_C_CHAR,
                            buffers_[c].data(), static_cast<SQLLEN>(widths_[c]), indicators_[c].data()),
                 kSucceeded, statement_);
  }
}

bool RowReader::next(std::vector<Cell>& row) {
  if (widths_.empty()) return FetchRow(statement_, columns_.size(), row);
  if (finished_) return false;
  if (cursor_ >= fetched_) {
    if (CheckCommand(SQLFetch(statement_), kSucceededOrNoData, statement_) == SQL_NO_DATA) {
      CheckCommand(SQLFreeStmt(statement_, SQL_UNBIND), kSucceeded, statement_);
      SetStatementAttribute(statement_, SQL_ATTR_ROWS_FETCHED_PTR, nullptr);
      SetStatementAttribute(statement_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1));
      finished_ = true;
      return false;
    }
    cursor_ = 0;
  }
  row.clear();
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    SQLLEN indicator = indicators_[c][cursor_];
    if (indicator == SQL_NULL_DATA) {
      row.emplace_back();
      continue;
    }
    // The widths are upper bounds, so a cut value means a driver that reported a wrong size;
    // a silently shortened value would be worse than an error.
    if (indicator < 0 || static_cast<SQLULEN>(indicator) >= widths_[c]) {
      throw platform::RunTimeError(platform::kErrProviderGeneric,
                                   "列“" + columns_[c].name + "”的值超出驱动程序报告的长度，数据未读取。");
    }
    row.emplace_back(std::string(buffers_[c].data() + cursor_ * widths_[c], static_cast<std::size_t>(indicator)));
  }
  ++cursor_;
  return true;
}

void FetchAll(SQLHSTMT statement, const std::vector<ColumnInfo>& columns, std::vector<Cell>& cells) {
  RowReader reader(statement, columns);
  std::vector<Cell> row;
  while (reader.next(row)) {
    for (auto& cell : row) cells.push_back(std::move(cell));
  }
}

void DrainResults(SQLHSTMT statement) {
  while (CheckCommand(SQLMoreResults(statement), kSucceededOrNoData, statement) != SQL_NO_DATA) {
  }
}

}  // namespace db
