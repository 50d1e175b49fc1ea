// The compatibility views sysdatabases, sysobjects and syscolumns as SQLite subqueries over
// the catalog tables, with SQL Server's column names and types. sysdatabases is server-wide;
// the other two show the objects of one database.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sql/ast.h"

namespace engine {

struct CatalogView {
  struct Column {
    std::string name;
    tsql::DataType type;
    bool nullable;
  };
  std::string sql;  // a SELECT naming its columns "v1", "v2", ...
  std::vector<Column> columns;
};

// `name` compared case-insensitively; nullopt when it names no catalog view.
std::optional<CatalogView> catalogView(std::string_view name, int64_t dbid);

}  // namespace engine
