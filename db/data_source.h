// The data-binding interface of a record set: the table of rows a grid binds to.
//
// A DataSource is an immutable snapshot shared by reference: binding a grid to it copies no
// rows, and the grid keeps it alive after the record set and the connection are closed.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace db {

class DataSource {
 public:
  DataSource(std::vector<std::string> columnNames, std::vector<std::optional<std::string>> cells);

  std::size_t rowCount() const { return columns_.empty() ? 0 : cells_.size() / columns_.size(); }
  std::size_t columnCount() const { return columns_.size(); }
  const std::string& columnName(std::size_t column) const { return columns_[column]; }
  // UTF-8 text of a cell; nullopt for NULL.
  const std::optional<std::string>& value(std::size_t row, std::size_t column) const {
    return cells_[row * columns_.size() + column];
  }

 private:
  std::vector<std::string> columns_;
  std::vector<std::optional<std::string>> cells_;  // row-major
};

}  // namespace db
