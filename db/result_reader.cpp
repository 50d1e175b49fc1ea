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

bool IsWide(SQLSMALLINT type) {
  return type == SQL_WCHAR || type == SQL_WVARCHAR || type == SQL_WLONGVARCHAR;
}

bool IsText(SQLSMALLINT type) {
  return IsWide(type) || type == SQL_CHAR || type == SQL_VARCHAR || type == SQL_LONGVARCHAR;
}

bool IsBinary(SQLSMALLINT type) {
  return type == SQL_BINARY || type == SQL_VARBINARY || type == SQL_LONGVARBINARY;
}

// Bytes a bound value of `column` takes with its terminating NUL; 0 when it is unbounded or too
// wide to bind. UTF-16 text comes as it is, two bytes a unit; one character of the server's code
// page becomes at most 3 UTF-8 bytes; binary data turns into two hex digits per byte. Always
// even, so that every bound value starts on a UTF-16 unit.
SQLULEN BoundWidth(const ColumnInfo& column) {
  if (column.size == 0) return 0;
  const SQLSMALLINT type = column.sqlType;
  SQLULEN factor = IsWide(type) ? sizeof(SQLWCHAR) : IsText(type) ? 3 : IsBinary(type) ? 2 : 1;
  if (column.size > kMaxBoundWidth / factor) return 0;
  SQLULEN width = IsWide(type) ? (column.size + 1) * factor : std::max<SQLULEN>(column.size * factor, 64) + 1;
  width += width % 2;
  return width > kMaxBoundWidth ? 0 : width;
}

SQLSMALLINT TargetType(const ColumnInfo& column) {
  return IsWide(column.sqlType) ? SQL_C_WCHAR : SQL_C_CHAR;
}

// One value by SQLGetData, in chunks; `Unit` is char for SQL_C_CHAR, char16_t for SQL_C_WCHAR.
template <typename Unit>
std::optional<std::basic_string<Unit>> GetValue(SQLHSTMT statement, SQLUSMALLINT column, SQLSMALLINT target) {
  std::basic_string<Unit> value;
  Unit buffer[kGetDataChunk / sizeof(Unit)];
  constexpr std::size_t kRoom = sizeof buffer - sizeof(Unit);  // bytes a chunk brings, its NUL apart
  for (;;) {
    SQLLEN indicator = 0;
    SQLRETURN rc = CheckCommand(SQLGetData(statement, column, target, buffer, sizeof buffer, &indicator),
                                kSucceededOrNoData, statement);
    if (rc == SQL_NO_DATA) break;
    if (indicator == SQL_NULL_DATA) return std::nullopt;
    std::size_t got = (indicator == SQL_NO_TOTAL || indicator > static_cast<SQLLEN>(kRoom))
                          ? kRoom
                          : static_cast<std::size_t>(indicator);
    value.append(buffer, got / sizeof(Unit));
    if (rc == SQL_SUCCESS || got < kRoom) break;
  }
  return value;
}

Cell GetCell(SQLHSTMT statement, const ColumnInfo& info, SQLUSMALLINT column) {
  if (!IsWide(info.sqlType)) return GetValue<char>(statement, column, SQL_C_CHAR);
  auto wide = GetValue<char16_t>(statement, column, SQL_C_WCHAR);
  if (!wide) return std::nullopt;
  return Utf16ToUtf8(*wide);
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

RowReader::RowReader(SQLHSTMT statement, const std::vector<ColumnInfo>& columns)
    : statement_(statement), columns_(columns) {
  SQLULEN rowBytes = 0;
  for (const auto& column : columns_) {
    const SQLULEN width = BoundWidth(column);
    if (width == 0) break;
    widths_.push_back(width);
    rowBytes += width + sizeof(SQLLEN);
  }
  // SQLGetData reads a block's first row only: with a column left to it, one row a fetch.
  const std::size_t blockRows = widths_.size() == columns_.size()
                                    ? std::clamp<std::size_t>(kBlockBytes / rowBytes, 1, kMaxBlockRows)
                                    : 1;
  buffers_.resize(widths_.size());
  indicators_.resize(widths_.size());
  SetStatementAttribute(statement_, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN));
  SetStatementAttribute(statement_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(blockRows));
  SetStatementAttribute(statement_, SQL_ATTR_ROWS_FETCHED_PTR, &fetched_);
  for (std::size_t c = 0; c < widths_.size(); ++c) {
    buffers_[c].resize(widths_[c] / sizeof(char16_t) * blockRows);
    indicators_[c].resize(blockRows);
    CheckCommand(SQLBindCol(statement_, static_cast<SQLUSMALLINT>(c + 1), TargetType(columns_[c]),
                            buffers_[c].data(), static_cast<SQLLEN>(widths_[c]), indicators_[c].data()),
                 kSucceeded, statement_);
  }
}

void RowReader::finish() {
  finished_ = true;
  CheckCommand(SQLFreeStmt(statement_, SQL_UNBIND), kSucceeded, statement_);
  SetStatementAttribute(statement_, SQL_ATTR_ROWS_FETCHED_PTR, nullptr);
  SetStatementAttribute(statement_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1));
}

Cell RowReader::boundCell(std::size_t column) const {
  const SQLLEN indicator = indicators_[column][cursor_];
  if (indicator == SQL_NULL_DATA) return std::nullopt;
  // The widths are upper bounds, so a cut value means a driver that reported a wrong size;
  // a silently shortened value would be worse than an error.
  if (indicator < 0 || static_cast<SQLULEN>(indicator) >= widths_[column]) {
    throw platform::RunTimeError(platform::kErrProviderGeneric,
                                 "列“" + columns_[column].name + "”的值超出驱动程序报告的长度，数据未读取。");
  }
  const char16_t* value = buffers_[column].data() + cursor_ * (widths_[column] / sizeof(char16_t));
  const auto bytes = static_cast<std::size_t>(indicator);
  if (IsWide(columns_[column].sqlType)) return Utf16ToUtf8(std::u16string_view(value, bytes / sizeof(char16_t)));
  return std::string(reinterpret_cast<const char*>(value), bytes);
}

bool RowReader::next(std::vector<Cell>& row) {
  if (finished_) return false;
  if (cursor_ >= fetched_) {
    if (CheckCommand(SQLFetch(statement_), kSucceededOrNoData, statement_) == SQL_NO_DATA) {
      finish();
      return false;
    }
    cursor_ = 0;
  }
  row.clear();
  for (std::size_t c = 0; c < widths_.size(); ++c) row.push_back(boundCell(c));
  for (std::size_t c = widths_.size(); c < columns_.size(); ++c)
    row.push_back(GetCell(statement_, columns_[c], static_cast<SQLUSMALLINT>(c + 1)));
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
