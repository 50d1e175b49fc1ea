// What a Recordset holds, shared with connection.cpp, which builds the forward-only record set
// that Execute returns.
//
// A static record set keeps its rows in a DataSource and no statement; a forward-only one keeps
// the statement and one row, and lets the statement go once its last row has been read.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "db/data_source.h"
#include "db/recordset.h"
#include "db/result_reader.h"

namespace db {

struct Statement;

struct Recordset::Impl {
  bool open = false;
  std::vector<std::string> columnNames;

  // Static: every row, and the current row's index.
  std::shared_ptr<const db::DataSource> data;
  std::size_t position = 0;

  // Forward-only: the statement being read, its reader and its current row.
  std::shared_ptr<Statement> statement;
  std::unique_ptr<RowReader> reader;
  std::vector<Cell> current;
  bool atEnd = false;
  bool forwardOnly = false;

  // Opens on the first result of `statement` that has columns; stays closed when there is none.
  void openForwardOnly(std::shared_ptr<Statement> statement);
  void openStatic(std::shared_ptr<Statement> statement);
  // Forward-only: makes the next row current, or lets the statement go after the last one.
  void advance();
};

}  // namespace db
