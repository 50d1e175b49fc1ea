// The record set's table of rows; see data_source.h.
#include "db/data_source.h"

#include <utility>

namespace db {

DataSource::DataSource(std::vector<std::string> columnNames, std::vector<std::optional<std::string>> cells)
    : columns_(std::move(columnNames)), cells_(std::move(cells)) {}

}  // namespace db
