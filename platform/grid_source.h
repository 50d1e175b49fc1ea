// The table a grid binds to as its data source: rows of text cells read by index.
//
// The grid layer defines it and the database layer's record sets offer it, so the grid needs
// nothing of the database layer. A grid shares the table and never copies its rows.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace platform {

class GridSource {
 public:
  virtual ~GridSource() = default;
  virtual std::size_t rowCount() const = 0;
  virtual std::size_t columnCount() const = 0;
  // UTF-8 text of a cell; nullopt for NULL. Valid while the table lives.
  virtual const std::optional<std::string>& value(std::size_t row, std::size_t column) const = 0;
};

}  // namespace platform
