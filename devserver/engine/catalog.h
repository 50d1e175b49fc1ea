// The server's own catalog: databases, user tables and their columns, kept in SQLite tables
// beside the data. Every database's tables live in one SQLite database under generated names
// ("t<id>", columns "c<colid>"), so the number of databases is not bounded by ATTACH; tempdb's
// catalog and tables live in an attached in-memory schema and vanish at every start.
//
// Every database has the schemas dbo (1), guest (2), INFORMATION_SCHEMA (3) and sys (4) without
// a row of their own; CREATE SCHEMA adds rows to the schemas table, ids from 5 up. A table
// belongs to one schema and its name is unique within it.
//
// Names compare case-insensitively and blind to trailing blanks (the server collation). The
// catalog views (sysobjects, ...) over these tables are built by catalog_views.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sqlite_db.h"
#include "sql/ast.h"

namespace engine {

inline constexpr int64_t kMasterId = 1;
inline constexpr int64_t kTempdbId = 2;
inline constexpr int64_t kDboSchemaId = 1;

struct DatabaseInfo {
  int64_t dbid = 0;
  std::string name;  // as created
};

struct ColumnMeta {
  std::string name;
  tsql::DataType type;  // as declared, defaults applied
  bool nullable = true;
  int colid = 0;  // 1-based
};

struct TableMeta {
  int64_t id = 0;
  int64_t dbid = 0;
  int64_t uid = kDboSchemaId;  // the owning schema
  std::string name;
  std::vector<ColumnMeta> columns;

  std::string sqlName() const;              // "main"."t17"
  static std::string columnSql(int colid);  // "c3"
};

// The next database and object ids, shared by every session's catalog.
struct CatalogIds {
  std::atomic<int64_t> nextObject{0};
  std::atomic<int64_t> nextDb{0};
};

class Catalog {
 public:
  // Creates the catalog tables when missing, the four system databases when missing, and
  // tempdb's catalog; returns the ids to go on from. Once per store, before any session.
  static void setUp(SqliteDb& db, CatalogIds& ids);
  Catalog(SqliteDb& db, CatalogIds& ids) : db_(db), ids_(ids) {}

  static const char* schemaOf(int64_t dbid);  // "tdb" for tempdb, else "main"

  std::optional<DatabaseInfo> findDatabase(std::string_view name);
  std::optional<DatabaseInfo> databaseById(int64_t dbid);
  DatabaseInfo createDatabase(const std::string& name);
  void dropDatabase(int64_t dbid);

  // A schema's id in database `dbid`, nullopt when it has none of that name.
  std::optional<int64_t> findSchema(int64_t dbid, std::string_view name);
  std::string schemaName(int64_t dbid, int64_t uid);
  void createSchema(int64_t dbid, const std::string& name);
  // For the catalog views: a SELECT of (name, id) over every schema of `dbid`, the built-in
  // ones included; and the name of the schema whose id is the SQL expression `uid`.
  static std::string schemasSql(int64_t dbid);
  static std::string schemaNameSql(int64_t dbid, const std::string& uid);

  std::optional<TableMeta> findTable(int64_t dbid, int64_t uid, std::string_view name);
  TableMeta createTable(int64_t dbid, int64_t uid, const std::string& name,
                        std::vector<ColumnMeta> columns);
  void dropTable(const TableMeta& table);

 private:

  static void reindexOnNewCollation(SqliteDb& db);
  static void createCatalogTables(SqliteDb& db, const char* schema);
  std::vector<ColumnMeta> loadColumns(int64_t dbid, int64_t id);

  SqliteDb& db_;
  CatalogIds& ids_;
};

}  // namespace engine
