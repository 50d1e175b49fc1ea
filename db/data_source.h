// The data-binding interface of a record set: the table of rows a grid binds to.
//
// It is the grid layer's GridSource. A DataSource is an immutable snapshot shared by reference:
// binding a grid to it copies no rows, and the grid keeps it alive after the record set and the
// connection are closed.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/grid_source.h"

namespace db {

class DataSource : public platform::GridSource {
 public:
  DataSource(std::vector<std::string> columnNames, std::vector<std::optional<std::string>> cells);

  std::size_t rowCount() const override {
    return columns_.empty() ? 0 : cells_.size() / columns_.size();
  }
  std::size_t columnCount() const override { return columns_.size(); }
  const std::string& columnName(std::size_t column) const { return columns_[column]; }
  // UTF-8 text of a cell; nullopt for NULL.
  const std::optional<std::string>& value(std::size_t row, std::size_t column) const override {
    return cells_[row * columns_.size() + column];
  }

 private:
  std::vector<std::string> columns_;
  std::vector<std::optional<std::string>> cells_;  // row-major
};

}  // namespace db
