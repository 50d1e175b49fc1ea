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
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <string_view>
#include <vector>

#include "engine/catalog/sqlite_db.h"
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
  // Created under SET ANSI_PADDING OFF as char(n) NULL, binary(n) NULL, varchar(n) or
  // varbinary(n): the trailing blanks or zero bytes of what is written to it go (sys.columns'
  // is_ansi_padded 0).
  bool trimmed = false;
};

// An object as sysobjects lists it: a table (U), view (V), procedure (P), function (FN, IF,
// TF), trigger (TR), or a table's constraint (PK, UQ, D, C, F).
struct ObjectMeta {
  int64_t id = 0;
  int64_t dbid = 0;
  int64_t uid = kDboSchemaId;
  std::string name;
  std::string xtype;       // unpadded: "U", "V", "FN", "D", ...
  int64_t parentId = 0;    // a constraint's or trigger's table
  int parentColumn = 0;    // DEFAULT: its column; a CHECK written on a column: that column
  std::string definition;  // a module's text; a DEFAULT's or CHECK's expression as written
  bool quotedIdentifier = true;  // a module's QUOTED_IDENTIFIER when it was made, which its text is read under
};

// A PRIMARY KEY or UNIQUE constraint, or an index: a SQLite index over the key columns.
struct KeyMeta {
  enum class Kind : uint8_t { PrimaryKey, Unique, Index, UniqueIndex };
  std::string name;
  Kind kind = Kind::Index;
  std::vector<int> colids;
  int64_t id = 0;  // the constraint's object id (PK, UQ); for an index the number in its SQLite name

  bool unique() const { return kind != Kind::Index; }
  std::string sqlName(int64_t dbid) const;  // "main"."k17"
};

// The table's IDENTITY column: next value = current + step, or seed while nothing was taken.
struct IdentityMeta {
  int colid = 0;
  int64_t seed = 1;
  int64_t step = 1;
  std::optional<int64_t> current;
};

struct TableMeta {
  int64_t id = 0;
  int64_t dbid = 0;
  int64_t uid = kDboSchemaId;  // the owning schema
  std::string name;
  std::vector<ColumnMeta> columns;
  std::optional<IdentityMeta> identity;
  std::vector<KeyMeta> keys;
  std::vector<ObjectMeta> constraints;  // D, C and F objects of the table, in creation order
  // Whether its SQLite table exists. A table gets one, with its indexes, on its first write
  // (Catalog::store): SQLite's CREATE TABLE rereads its whole schema, every database's tables
  // and indexes, so creating them up front makes loading many tables quadratic.
  bool stored = true;

  std::string sqlName() const;              // "main"."t17"
  // What a query reads: the SQLite table, or rows of none with its columns' types.
  std::string sourceSql() const;
  static std::string columnSql(int colid);  // "c3"
  // The column of that name (case-insensitive, as the server collation compares), or nullptr.
  const ColumnMeta* column(std::string_view name) const;
};

// The next database and object ids, shared by every session's catalog.
struct CatalogIds {
  std::atomic<int64_t> nextObject{0};
  std::atomic<int64_t> nextDb{0};
};

// The SQLite column type for a SQL Server type (its affinity, and the collation of text).
const char* columnAffinity(tsql::TypeId id);

class Catalog {
 public:
  // Creates the catalog tables when missing, the four system databases when missing, and
  // tempdb's catalog; returns the ids to go on from. Once per store, before any session.
  static void setUp(SqliteDb& db, CatalogIds& ids);
  Catalog(SqliteDb& db, CatalogIds& ids);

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
  std::optional<TableMeta> tableById(int64_t dbid, int64_t id);
  TableMeta createTable(int64_t dbid, int64_t uid, const std::string& name,
                        std::vector<ColumnMeta> columns);
  void dropTable(const TableMeta& table);
  // Makes the SQLite table of `table` and its indexes if it has none yet; a write, to be run
  // inside the statement's write so that a rollback undoes it. `table` itself is left as it was,
  // and may have been read before the write began.
  void store(const TableMeta& table);

  // Objects of every kind (catalog_objects.cpp). Names are unique per schema across kinds.
  std::optional<ObjectMeta> findObject(int64_t dbid, int64_t uid, std::string_view name);
  // The database's objects of one kind ("P", unpadded), by id.
  std::vector<ObjectMeta> objectsOfKind(int64_t dbid, const std::string& xtype);
  std::optional<ObjectMeta> objectById(int64_t dbid, int64_t id);
  // Stores `object` with a new id (returned) and today's date.
  int64_t createObject(ObjectMeta object);
  void replaceDefinition(int64_t dbid, int64_t id, const std::string& definition, bool quotedIdentifier);
  // Removes the object, its columns and the objects whose parent it is.
  void dropObject(int64_t dbid, int64_t id);
  // A view's columns, as syscolumns shows them (colid from 1).
  void setColumns(int64_t dbid, int64_t id, std::vector<ColumnMeta> columns);
  std::vector<ColumnMeta> columnsOf(int64_t dbid, int64_t id) { return loadColumns(dbid, id); }

  // XML schema collections, a name space of their own per schema (catalog_objects.cpp). Ids
  // from 65536 up, as SQL Server numbers its users' collections; `schemas` is kept as given.
  std::optional<int64_t> findXmlSchemaCollection(int64_t dbid, int64_t uid, std::string_view name);
  void createXmlSchemaCollection(int64_t dbid, int64_t uid, const std::string& name, const std::string& schemas);
  void dropXmlSchemaCollection(int64_t dbid, int64_t id);

  void addKey(const TableMeta& table, KeyMeta key);
  void dropKey(const TableMeta& table, const KeyMeta& key);
  void setIdentity(const TableMeta& table, const IdentityMeta& identity);
  void setIdentityCurrent(const TableMeta& table, int64_t current);

  // ALTER TABLE: the SQLite table follows. `valueSql` / `convertSql` are SQL over the table's
  // columns ("cN") giving each existing row's value of the new or changed column.
  ColumnMeta addColumn(const TableMeta& table, ColumnMeta column, const std::string& valueSql);
  void dropColumn(const TableMeta& table, int colid);
  void alterColumn(const TableMeta& table, const ColumnMeta& column, const std::string& convertSql);

  // Temporary objects (catalog_objects.cpp). A session's `#t` is stored in tempdb under the name
  // SQL Server gives it, `#t` padded with '_' to 116 characters and the session's 12-digit
  // suffix, so every lookup through this catalog finds its own session's and no other's.
  // Without a suffix (the set-up catalog) names are taken as they are.
  void setTempSuffix(std::string suffix) { tempSuffix_ = std::move(suffix); }
  // Called with the name of every `##t` this catalog finds or creates, for their lifetime.
  std::function<void(const std::string&)> onGlobalTemp;
  // The name `name` is stored under in `dbid`.
  std::string storedName(int64_t dbid, std::string_view name) const;
  // This session's `#` tables and procedures, and the `##` objects named `name`.
  std::vector<ObjectMeta> sessionTempObjects();
  std::vector<ObjectMeta> globalTempObjects(const std::string& name);
  // Drops a temporary object found by the two above, table or module; a write of its own.
  void dropTemp(const ObjectMeta& object);

 private:
  void noteGlobalTemp(int64_t dbid, std::string_view name) const;

  static void reindexOnNewCollation(SqliteDb& db);
  static void readOldFractionalColumns(SqliteDb& db);
  static void createCatalogTables(SqliteDb& db, const char* schema);
  std::optional<TableMeta> readTable(int64_t dbid, int64_t uid, std::string_view name);
  std::vector<ColumnMeta> loadColumns(int64_t dbid, int64_t id);
  void loadTableDetails(TableMeta& table);
  void insertColumn(int64_t dbid, int64_t id, const ColumnMeta& column);
  static std::string tableDdl(const std::string& name, const std::vector<ColumnMeta>& columns);
  static std::string indexDdl(const TableMeta& table, const KeyMeta& key);
  void deleteColumn(const TableMeta& table, int colid);
  void rebuildTable(const TableMeta& table, const std::vector<ColumnMeta>& columns,
                    const std::vector<std::string>& valueSql);

  // Whether what was read from the catalog before still holds: nothing changed it since,
  // neither this connection nor another's commit. Forgets the tables found when not.
  bool unchanged();

  SqliteDb& db_;
  CatalogIds& ids_;
  std::string tempSuffix_;
  // The tables found so far, by database, schema and the name asked for: a statement looks its
  // tables up again and again (a bulk load's INSERT once a row), and reading a table's columns,
  // keys and constraints is most of a short statement's time.
  std::unordered_map<std::string, TableMeta> tables_;
  uint64_t seenOwnChanges_ = 0;
  int64_t seenVersions_[2] = {-1, -1};  // main, tdb
};

}  // namespace engine
