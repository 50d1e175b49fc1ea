// The catalog views as SQLite subqueries over the catalog tables, with SQL Server's column names
// and types: the compatibility views sysdatabases, sysobjects, syscolumns, systypes and sysusers;
// sys.databases, sys.objects, sys.tables, sys.views, sys.procedures, sys.columns, sys.schemas and
// sys.types; INFORMATION_SCHEMA.TABLES and INFORMATION_SCHEMA.COLUMNS; and this server's own
// sys.spt_odbc_types and sys.spt_key_columns, which the catalog procedures read. sysobjects and sys.objects list the
// system views too (is_ms_shipped 1). The databases views are server-wide, the others show one
// database. Views of other catalog data (indexes, permissions, statistics) are not offered.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sql/ast.h"

namespace engine {

class Catalog;

struct CatalogView {
  struct Column {
    std::string name;
    tsql::DataType type;
    bool nullable;
  };
  std::string sql;  // a SELECT naming its columns "v1", "v2", ...
  std::vector<Column> columns;
};

// `owner` is the name's schema part as written ("" when none); the compatibility views answer
// to "", dbo and sys, the others only to their own schema. Compared case-insensitively; nullopt
// when the name is no catalog view.
std::optional<CatalogView> catalogView(Catalog& catalog, std::string_view owner, std::string_view name,
                                       int64_t dbid);

// sys.spt_odbc_types and sys.spt_key_columns (catalog_odbc_types.cpp); kind is KeyMeta::Kind's
// number (0 primary key, 1 unique, 2 index, 3 unique index).
CatalogView odbcTypesView();
CatalogView keyColumnsView(const std::string& schema, int64_t dbid);

}  // namespace engine
