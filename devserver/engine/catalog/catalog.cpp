// The engine's catalog tables and DDL; see catalog.h.

#include "engine/catalog/catalog.h"

#include "engine/values/collation.h"
#include "engine/values/datetime.h"
#include "engine/values/types.h"

namespace engine {
namespace {

struct BuiltinSchema {
  const char* name;
  int64_t uid;
};

constexpr BuiltinSchema kBuiltinSchemas[] = {
    {"dbo", kDboSchemaId}, {"guest", 2}, {"INFORMATION_SCHEMA", 3}, {"sys", 4}};

constexpr int64_t kFirstUserSchemaId = 5;

}  // namespace

const char* columnAffinity(tsql::TypeId id) {
  switch (types::family(id)) {
    case types::Family::Integer: return "INTEGER";
    case types::Family::Real: return "REAL";
    case types::Family::Decimal: return "TEXT COLLATE tsql_num";
    case types::Family::Binary: return "BLOB";
    case types::Family::DateTime: return id == tsql::TypeId::DateTimeOffset ? "TEXT COLLATE tsql_dto" : "TEXT";
    case types::Family::Variant: return "TEXT COLLATE tsql_variant";
    default: return "TEXT COLLATE tsql_ci";
  }
}

std::string TableMeta::sqlName() const {
  return std::string("\"") + Catalog::schemaOf(dbid) + "\".\"t" + std::to_string(id) + "\"";
}

std::string TableMeta::columnSql(int colid) { return "\"c" + std::to_string(colid) + "\""; }

const ColumnMeta* TableMeta::column(std::string_view name) const {
  for (const ColumnMeta& c : columns) {
    if (compareCi(c.name, name) == 0) return &c;
  }
  return nullptr;
}

std::string TableMeta::sourceSql() const {
  if (stored) return sqlName();
  // CAST gives each column the affinity of its SQLite column, COLLATE its collation.
  std::string sql = "(SELECT ";
  for (size_t i = 0; i < columns.size(); ++i) {
    std::string_view affinity = columnAffinity(columns[i].type.id);
    std::string_view collate;
    if (size_t at = affinity.find(' '); at != std::string_view::npos) {
      collate = affinity.substr(at);
      affinity = affinity.substr(0, at);
    }
    sql += std::string(i ? ", " : "") + "CAST(NULL AS " + std::string(affinity) + ")" + std::string(collate) + " AS " +
           columnSql(columns[i].colid);
  }
  return sql + " WHERE 0)";
}

const char* Catalog::schemaOf(int64_t dbid) { return dbid == kTempdbId ? "tdb" : "main"; }

void Catalog::createCatalogTables(SqliteDb& db, const char* schema) {
  std::string s = schema;
  db.exec("CREATE TABLE IF NOT EXISTS " + s +
           ".objs(id INTEGER PRIMARY KEY, dbid INTEGER NOT NULL, name TEXT NOT NULL COLLATE "
           "tsql_ci, xtype TEXT NOT NULL, crdate TEXT NOT NULL, uid INTEGER NOT NULL DEFAULT 1);"
           "CREATE TABLE IF NOT EXISTS " +
           s +
           ".cols(dbid INTEGER NOT NULL, id INTEGER NOT NULL, colid INTEGER NOT NULL, "
           "name TEXT NOT NULL COLLATE tsql_ci, typeid INTEGER NOT NULL, declen INTEGER NOT NULL, "
           "decprec INTEGER NOT NULL, decscale INTEGER NOT NULL, isnullable INTEGER NOT NULL, "
           "xtype INTEGER NOT NULL, xusertype INTEGER NOT NULL, length INTEGER NOT NULL, "
           "prec INTEGER, scale INTEGER, xprec INTEGER NOT NULL, xscale INTEGER NOT NULL, "
           "collation INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(dbid, id, colid)) WITHOUT ROWID;"
           "CREATE TABLE IF NOT EXISTS " +
           s +
           ".schemas(dbid INTEGER NOT NULL, id INTEGER NOT NULL, name TEXT NOT NULL COLLATE "
           "tsql_ci, PRIMARY KEY(dbid, id)) WITHOUT ROWID;"
           "CREATE UNIQUE INDEX IF NOT EXISTS " +
           s + ".schemas_by_name ON schemas(dbid, name);");
  // A data file from before schemas has every table in dbo and names unique per database.
  Statement hasUid(db.handle(), "SELECT count(*) FROM pragma_table_info('objs', '" + s +
                                     "') WHERE name = 'uid'");
  hasUid.step();
  if (hasUid.column(0).i == 0) {
    db.exec("ALTER TABLE " + s + ".objs ADD COLUMN uid INTEGER NOT NULL DEFAULT 1");
  }
  // Data files written by earlier versions lack the columns added since: each is added with the
  // value every row had then.
  auto lacks = [&](const char* table, const char* column) {
    Statement has(db.handle(), std::string("SELECT count(*) FROM pragma_table_info('") + table + "', '" + s +
                                   "') WHERE name = '" + column + "'");
    has.step();
    return has.column(0).i == 0;
  };
  // Before views, procedures and constraints there were tables alone.
  if (lacks("objs", "parent_obj")) {
    db.exec("ALTER TABLE " + s + ".objs ADD COLUMN parent_obj INTEGER NOT NULL DEFAULT 0;"
             "ALTER TABLE " + s + ".objs ADD COLUMN parent_col INTEGER NOT NULL DEFAULT 0;"
             "ALTER TABLE " + s + ".objs ADD COLUMN definition TEXT");
  }
  // Before tables were stored on their first write, all of them were stored.
  if (lacks("objs", "stored")) db.exec("ALTER TABLE " + s + ".objs ADD COLUMN stored INTEGER NOT NULL DEFAULT 1");
  // Before ANSI_PADDING every column was padded.
  if (lacks("cols", "trimmed")) db.exec("ALTER TABLE " + s + ".cols ADD COLUMN trimmed INTEGER NOT NULL DEFAULT 0");
  // Before column collations every column was in the server's.
  if (lacks("cols", "collation")) db.exec("ALTER TABLE " + s + ".cols ADD COLUMN collation INTEGER NOT NULL DEFAULT 0");
  // Before modules kept the QUOTED_IDENTIFIER they were made under, all were read with it on.
  if (lacks("objs", "quoted_ident"))
    db.exec("ALTER TABLE " + s + ".objs ADD COLUMN quoted_ident INTEGER NOT NULL DEFAULT 1");
  // A table's constraints and triggers are found by their parent.
  db.exec("CREATE INDEX IF NOT EXISTS " + s + ".objs_by_parent ON objs(dbid, parent_obj);"
           "CREATE TABLE IF NOT EXISTS " + s +
           ".keys(dbid INTEGER NOT NULL, tableid INTEGER NOT NULL, name TEXT NOT NULL COLLATE tsql_ci, "
           "kind INTEGER NOT NULL, colids TEXT NOT NULL, id INTEGER NOT NULL, "
           "PRIMARY KEY(dbid, tableid, name)) WITHOUT ROWID;"
           "CREATE TABLE IF NOT EXISTS " + s +
           ".idents(dbid INTEGER NOT NULL, id INTEGER NOT NULL, colid INTEGER NOT NULL, seed INTEGER NOT NULL, "
           "step INTEGER NOT NULL, current INTEGER, PRIMARY KEY(dbid, id)) WITHOUT ROWID;"
           "CREATE TABLE IF NOT EXISTS " + s +
           ".xml_collections(dbid INTEGER NOT NULL, id INTEGER NOT NULL, uid INTEGER NOT NULL, "
           "name TEXT NOT NULL COLLATE tsql_ci, schemas TEXT NOT NULL, crdate TEXT NOT NULL, "
           "PRIMARY KEY(dbid, uid, name)) WITHOUT ROWID;");
  // Name before owner: the check run's comparison finds tables by name alone, whatever their
  // owner, and needs the index as much as lookups by owner and name do.
  db.exec("DROP INDEX IF EXISTS " + s + ".objs_by_name;"
           "CREATE UNIQUE INDEX IF NOT EXISTS " + s +
           ".objs_by_name_owner ON objs(dbid, name, uid);");
  // Without statistics SQLite guesses that a table name in a database matches several rows, and
  // then joins a catalog view by scanning every column of the database for each outer row, which
  // makes the comparison quadratic. The figures below say what holds here: a name in a database is
  // nearly always one table, a table has tens of columns, a database some thousands. They
  // are fixed rather than measured so that the plan does not change as the catalog fills.
  // The comparison joins two databases' columns on table and column name: found through this
  // index, each column is one lookup instead of a scan of its table's columns.
  // sysobjects is a view SQLite sets aside in a temporary table before the join (its system
  // rows keep it from being merged into the statement), sized from objs_by_parent's figure for a
  // database: guessed at ten rows, the comparison then scanned the whole set-aside table for each
  // table of the other side, and grew with the square of the tables; sized at a database's
  // thousand, SQLite indexes it by name for the join.
  db.exec("CREATE INDEX IF NOT EXISTS " + s + ".cols_by_name ON cols(dbid, id, name);");
  db.exec("ANALYZE " + s + ".objs");
  db.exec("DELETE FROM " + s + ".sqlite_stat1 WHERE tbl IN ('objs', 'cols');"
           "INSERT INTO " + s + ".sqlite_stat1(tbl, idx, stat) VALUES "
           "('objs', NULL, '100000'), "
           "('objs', 'objs_by_name_owner', '100000 1000 1 1'), "
           "('objs', 'objs_by_parent', '100000 1000 10'), "
           "('cols', 'cols', '1000000 5000 25 1'), "
           "('cols', 'cols_by_name', '1000000 5000 25 1');"
           "ANALYZE " + s + ".sqlite_master;");
}

// Indexes on text hold the order of the collator that built them; a data file written under
// another order (an older engine, another ICU) is reindexed once, or lookups would miss.
void Catalog::reindexOnNewCollation(SqliteDb& db) {
  db.exec("CREATE TABLE IF NOT EXISTS main.collation_version(version TEXT NOT NULL)");
  Statement stored(db.handle(), "SELECT version FROM main.collation_version");
  std::string current = collationVersion();
  if (stored.step() && stored.column(0).s == current) return;
  db.exec("REINDEX tsql_ci");
  Statement set(db.handle(), "DELETE FROM main.collation_version");
  set.step();
  Statement add(db.handle(), "INSERT INTO main.collation_version(version) VALUES (?1)");
  add.bind(1, Cell::string(current));
  add.step();
}

// Before fractional seconds, time and datetime2 columns kept milliseconds whatever their
// scale, recorded only the scale written (0 when none, where the default is 7) and had one
// precision each with scale 0 in the catalog, which no column has since (time(0) is 8 digits,
// datetime2(0) 19). Each such column gets its declared scale, its catalog figures, and its
// values in the stored form of that scale, once.
void Catalog::readOldFractionalColumns(SqliteDb& db) {
  const auto time = static_cast<int>(tsql::TypeId::Time), datetime2 = static_cast<int>(tsql::TypeId::DateTime2);
  Statement old(db.handle(), "SELECT c.dbid, c.id, c.colid, c.typeid, c.decscale, coalesce(o.stored, 0) "
                             "FROM main.cols AS c LEFT JOIN main.objs AS o ON o.dbid = c.dbid AND o.id = c.id "
                             "WHERE c.scale = 0 AND ((c.typeid = " + std::to_string(time) + " AND c.prec = 16) OR (c.typeid = " +
                                 std::to_string(datetime2) + " AND c.prec = 27))");
  struct OldColumn {
    int64_t dbid, id, colid;
    tsql::DataType type;
    bool stored;
  };
  std::vector<OldColumn> columns;
  while (old.step()) {
    const int written = static_cast<int>(old.column(4).i);
    columns.push_back({old.column(0).i, old.column(1).i, old.column(2).i,
                       types::make(static_cast<tsql::TypeId>(old.column(3).i), 0, 0, written ? written : 7),
                       old.column(5).i != 0});
  }
  if (columns.empty()) return;
  db.exec("SAVEPOINT old_fractional_columns");
  for (const OldColumn& c : columns) {
    Statement figures(db.handle(), "UPDATE main.cols SET decscale = ?1, length = ?2, prec = ?3, scale = ?4, xprec = ?5, "
                                   "xscale = ?6 WHERE dbid = ?7 AND id = ?8 AND colid = ?9");
    figures.bind(1, Cell::integer(c.type.scale));
    figures.bind(2, Cell::integer(types::storedLength(c.type)));
    figures.bind(3, Cell::integer(types::catalogPrecision(c.type)));
    figures.bind(4, Cell::integer(*types::catalogScale(c.type)));
    figures.bind(5, Cell::integer(types::xprec(c.type)));
    figures.bind(6, Cell::integer(types::xscale(c.type)));
    figures.bind(7, Cell::integer(c.dbid));
    figures.bind(8, Cell::integer(c.id));
    figures.bind(9, Cell::integer(c.colid));
    figures.step();
    if (!c.stored) continue;
    const std::string table = "main.\"t" + std::to_string(c.id) + "\"", column = TableMeta::columnSql(static_cast<int>(c.colid));
    // Read whole before any is rewritten, so that no row moves under the reading.
    std::vector<std::pair<int64_t, std::string>> rewritten;
    Statement values(db.handle(), "SELECT rowid, " + column + " FROM " + table + " WHERE typeof(" + column + ") = 'text'");
    while (values.step()) {
      std::optional<datetime::Parts> p = datetime::parse(values.column(1).s, datetime::Order::YearMonthDay);
      if (!p) continue;
      datetime::roundTo(*p, c.type.id, c.type.scale);
      if (p->year > 9999) continue;  // the last tick of 9999 stays as it was
      rewritten.emplace_back(values.column(0).i, datetime::storage(*p, c.type.id));
    }
    Statement rewrite(db.handle(), "UPDATE " + table + " SET " + column + " = ?1 WHERE rowid = ?2");
    for (auto& [rowid, text] : rewritten) {
      rewrite.bind(1, Cell::string(std::move(text)));
      rewrite.bind(2, Cell::integer(rowid));
      rewrite.step();
      rewrite.reset();
    }
  }
  db.exec("RELEASE old_fractional_columns");
}

void Catalog::setUp(SqliteDb& db, CatalogIds& ids) {
  db.exec(
      "CREATE TABLE IF NOT EXISTS main.dbs(dbid INTEGER PRIMARY KEY, name TEXT NOT NULL "
      "COLLATE tsql_ci UNIQUE, crdate TEXT NOT NULL)");
  // Each database's timestamp counter: the last rowversion it gave (tsql_rowversion).
  db.exec("CREATE TABLE IF NOT EXISTS main.dbts(dbid INTEGER PRIMARY KEY, value INTEGER NOT NULL)");
  createCatalogTables(db, "main");
  createCatalogTables(db, "tdb");
  readOldFractionalColumns(db);
  reindexOnNewCollation(db);
  static const char* system[] = {"master", "tempdb", "model", "msdb"};
  for (int64_t i = 0; i < 4; ++i) {
    Statement s(
        db.handle(),
        "INSERT OR IGNORE INTO main.dbs(dbid, name, crdate) VALUES (?1, ?2, tsql_getdate())");
    s.bind(1, Cell::integer(i + 1));
    s.bind(2, Cell::string(system[i]));
    s.step();
  }
  Statement maxDb(db.handle(), "SELECT coalesce(max(dbid), 4) FROM main.dbs");
  maxDb.step();
  ids.nextDb = maxDb.column(0).i + 1;
  Statement maxObj(db.handle(), "SELECT coalesce(max(id), 1000000) FROM main.objs");
  maxObj.step();
  ids.nextObject = maxObj.column(0).i + 1;
}

std::optional<DatabaseInfo> Catalog::findDatabase(std::string_view name) {
  Statement s(db_.handle(), "SELECT dbid, name FROM main.dbs WHERE name = ?1");
  s.bind(1, Cell::string(std::string(name)));
  if (!s.step()) return std::nullopt;
  return DatabaseInfo{s.column(0).i, s.column(1).s};
}

std::optional<DatabaseInfo> Catalog::databaseById(int64_t dbid) {
  Statement s(db_.handle(), "SELECT dbid, name FROM main.dbs WHERE dbid = ?1");
  s.bind(1, Cell::integer(dbid));
  if (!s.step()) return std::nullopt;
  return DatabaseInfo{s.column(0).i, s.column(1).s};
}

DatabaseInfo Catalog::createDatabase(const std::string& name) {
  Statement s(db_.handle(),
              "INSERT INTO main.dbs(dbid, name, crdate) VALUES (?1, ?2, tsql_getdate())");
  const int64_t dbid = ids_.nextDb++;
  s.bind(1, Cell::integer(dbid));
  s.bind(2, Cell::string(name));
  s.step();
  return DatabaseInfo{dbid, name};
}

void Catalog::dropDatabase(int64_t dbid) {
  std::vector<int64_t> ids;
  {
    Statement s(db_.handle(),
                std::string("SELECT id FROM ") + schemaOf(dbid) + ".objs WHERE dbid = ?1 AND stored <> 0");
    s.bind(1, Cell::integer(dbid));
    while (s.step()) ids.push_back(s.column(0).i);
  }
  for (int64_t id : ids) {
    TableMeta t;
    t.id = id;
    t.dbid = dbid;
    db_.exec("DROP TABLE IF EXISTS " + t.sqlName());
  }
  for (const char* table : {"objs", "cols", "schemas", "keys", "idents", "xml_collections"}) {
    Statement s(db_.handle(),
                std::string("DELETE FROM ") + schemaOf(dbid) + "." + table + " WHERE dbid = ?1");
    s.bind(1, Cell::integer(dbid));
    s.step();
  }
  Statement s(db_.handle(), "DELETE FROM main.dbs WHERE dbid = ?1");
  s.bind(1, Cell::integer(dbid));
  s.step();
}

std::vector<ColumnMeta> Catalog::loadColumns(int64_t dbid, int64_t id) {
  Statement s(
      db_.handle(),
      std::string("SELECT colid, name, typeid, declen, decprec, decscale, isnullable, trimmed, collation FROM ") +
          schemaOf(dbid) + ".cols WHERE dbid = ?1 AND id = ?2 ORDER BY colid");
  s.bind(1, Cell::integer(dbid));
  s.bind(2, Cell::integer(id));
  std::vector<ColumnMeta> columns;
  while (s.step()) {
    ColumnMeta c;
    c.colid = static_cast<int>(s.column(0).i);
    c.name = s.column(1).s;
    c.type = types::make(static_cast<tsql::TypeId>(s.column(2).i), static_cast<int>(s.column(3).i),
                         static_cast<int>(s.column(4).i), static_cast<int>(s.column(5).i));
    c.nullable = s.column(6).i != 0;
    c.trimmed = s.column(7).i != 0;
    c.type.collation = static_cast<uint64_t>(s.column(8).i);
    columns.push_back(std::move(c));
  }
  return columns;
}

std::optional<int64_t> Catalog::findSchema(int64_t dbid, std::string_view name) {
  for (const BuiltinSchema& b : kBuiltinSchemas) {
    if (compareCi(name, b.name) == 0) return b.uid;
  }
  Statement s(db_.handle(), std::string("SELECT id FROM ") + schemaOf(dbid) +
                                ".schemas WHERE dbid = ?1 AND name = ?2");
  s.bind(1, Cell::integer(dbid));
  s.bind(2, Cell::string(std::string(name)));
  if (!s.step()) return std::nullopt;
  return s.column(0).i;
}

std::string Catalog::schemaName(int64_t dbid, int64_t uid) {
  for (const BuiltinSchema& b : kBuiltinSchemas) {
    if (b.uid == uid) return b.name;
  }
  Statement s(db_.handle(), std::string("SELECT name FROM ") + schemaOf(dbid) +
                                ".schemas WHERE dbid = ?1 AND id = ?2");
  s.bind(1, Cell::integer(dbid));
  s.bind(2, Cell::integer(uid));
  return s.step() ? s.column(0).s : std::string();
}

std::string Catalog::schemasSql(int64_t dbid) {
  std::string sql;
  for (const BuiltinSchema& b : kBuiltinSchemas)
    sql += std::string("SELECT '") + b.name + "' AS name, " + std::to_string(b.uid) + " AS id UNION ALL ";
  return sql + "SELECT name, id FROM " + schemaOf(dbid) + ".schemas WHERE dbid = " + std::to_string(dbid);
}

std::string Catalog::schemaNameSql(int64_t dbid, const std::string& uid) {
  std::string sql = "CASE " + uid;
  for (const BuiltinSchema& b : kBuiltinSchemas)
    sql += " WHEN " + std::to_string(b.uid) + " THEN '" + b.name + "'";
  return sql + " ELSE (SELECT s.name FROM " + schemaOf(dbid) + ".schemas AS s WHERE s.dbid = " +
         std::to_string(dbid) + " AND s.id = " + uid + ") END";
}

void Catalog::createSchema(int64_t dbid, const std::string& name) {
  std::string schemas = std::string(schemaOf(dbid)) + ".schemas";
  Statement s(db_.handle(), "INSERT INTO " + schemas +
                                "(dbid, id, name) SELECT ?1, coalesce(max(id) + 1, ?2), ?3 FROM " +
                                schemas + " WHERE dbid = ?1");
  s.bind(1, Cell::integer(dbid));
  s.bind(2, Cell::integer(kFirstUserSchemaId));
  s.bind(3, Cell::string(name));
  s.step();
}

void Catalog::insertColumn(int64_t dbid, int64_t id, const ColumnMeta& c) {
  Statement col(db_.handle(),
                std::string("INSERT INTO ") + schemaOf(dbid) +
                    ".cols(dbid, id, colid, name, typeid, declen, decprec, decscale, isnullable, "
                    "xtype, xusertype, length, prec, scale, xprec, xscale, trimmed, collation) VALUES (?1, ?2, ?3, "
                    "?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18)");
  col.bind(17, Cell::integer(c.trimmed ? 1 : 0));
  col.bind(1, Cell::integer(dbid));
  col.bind(2, Cell::integer(id));
  col.bind(3, Cell::integer(c.colid));
  col.bind(4, Cell::string(c.name));
  col.bind(5, Cell::integer(static_cast<int>(c.type.id)));
  col.bind(6, Cell::integer(c.type.length));
  col.bind(7, Cell::integer(c.type.precision));
  col.bind(8, Cell::integer(c.type.scale));
  col.bind(9, Cell::integer(c.nullable ? 1 : 0));
  col.bind(10, Cell::integer(types::xtype(c.type.id)));
  col.bind(11, Cell::integer(types::xusertype(c.type.id)));
  col.bind(12, Cell::integer(types::storedLength(c.type)));
  col.bind(13, Cell::integer(types::catalogPrecision(c.type)));
  auto scale = types::catalogScale(c.type);
  col.bind(14, scale ? Cell::integer(*scale) : Cell::null());
  col.bind(15, Cell::integer(types::xprec(c.type)));
  col.bind(16, Cell::integer(types::xscale(c.type)));
  col.bind(18, Cell::integer(static_cast<int64_t>(c.type.collation)));
  col.step();
}

Catalog::Catalog(SqliteDb& db, CatalogIds& ids) : db_(db), ids_(ids) {
  std::vector<std::string> watched = {"main.dbs"};
  for (const char* schema : {"main", "tdb"})
    for (const char* table : {"objs", "cols", "schemas", "keys", "idents"})
      watched.push_back(std::string(schema) + "." + table);
  db_.watchChanges(watched);
}

bool Catalog::unchanged() {
  const int64_t versions[2] = {db_.dataVersion("main"), db_.dataVersion("tdb")};
  bool same = db_.ownChanges() == seenOwnChanges_ && versions[0] == seenVersions_[0] && versions[1] == seenVersions_[1];
  if (!same) {
    tables_.clear();
    seenOwnChanges_ = db_.ownChanges();
    seenVersions_[0] = versions[0];
    seenVersions_[1] = versions[1];
  }
  return same;
}

std::optional<TableMeta> Catalog::findTable(int64_t dbid, int64_t uid, std::string_view name) {
  constexpr std::size_t kMostTables = 256;
  std::string key = std::to_string(dbid) + "." + std::to_string(uid) + "." + std::string(name);
  if (unchanged()) {
    if (auto found = tables_.find(key); found != tables_.end()) {
      noteGlobalTemp(dbid, name);
      return found->second;
    }
  }
  auto t = readTable(dbid, uid, name);
  if (t) {
    if (tables_.size() >= kMostTables) tables_.clear();
    tables_.emplace(std::move(key), *t);
  }
  return t;
}

std::optional<TableMeta> Catalog::readTable(int64_t dbid, int64_t uid, std::string_view name) {
  Statement s(db_.handle(),
              std::string("SELECT id, name, stored FROM ") + schemaOf(dbid) +
                  ".objs WHERE dbid = ?1 AND uid = ?2 AND name = ?3 AND xtype = 'U '");
  s.bind(1, Cell::integer(dbid));
  s.bind(2, Cell::integer(uid));
  s.bind(3, Cell::string(storedName(dbid, name)));
  if (!s.step()) return std::nullopt;
  noteGlobalTemp(dbid, name);
  TableMeta t;
  t.id = s.column(0).i;
  t.dbid = dbid;
  t.uid = uid;
  t.name = s.column(1).s;
  t.stored = s.column(2).i != 0;
  t.columns = loadColumns(dbid, t.id);
  loadTableDetails(t);
  return t;
}

std::optional<TableMeta> Catalog::tableById(int64_t dbid, int64_t id) {
  auto o = objectById(dbid, id);
  if (!o || o->xtype != "U") return std::nullopt;
  return findTable(dbid, o->uid, o->name);
}

TableMeta Catalog::createTable(int64_t dbid, int64_t uid, const std::string& name,
                               std::vector<ColumnMeta> columns) {
  TableMeta t;
  t.id = ids_.nextObject++;
  t.dbid = dbid;
  t.uid = uid;
  t.name = storedName(dbid, name);
  t.stored = false;
  noteGlobalTemp(dbid, name);
  const char* schema = schemaOf(dbid);
  Statement obj(db_.handle(), std::string("INSERT INTO ") + schema +
                                  ".objs(id, dbid, name, xtype, crdate, uid, stored) VALUES (?1, ?2, ?3, "
                                  "'U ', tsql_getdate(), ?4, 0)");
  obj.bind(1, Cell::integer(t.id));
  obj.bind(2, Cell::integer(dbid));
  obj.bind(3, Cell::string(t.name));
  obj.bind(4, Cell::integer(uid));
  obj.step();
  for (size_t i = 0; i < columns.size(); ++i) {
    columns[i].colid = static_cast<int>(i + 1);
    insertColumn(dbid, t.id, columns[i]);
  }
  t.columns = std::move(columns);
  return t;
}

std::string Catalog::tableDdl(const std::string& name, const std::vector<ColumnMeta>& columns) {
  std::string ddl = "CREATE TABLE IF NOT EXISTS " + name + "(";
  for (size_t i = 0; i < columns.size(); ++i) {
    const ColumnMeta& c = columns[i];
    ddl += std::string(i ? ", " : "") + TableMeta::columnSql(c.colid) + " " + columnAffinity(c.type.id) +
           (c.nullable ? "" : " NOT NULL");
  }
  return ddl + ")";
}

// SQLite's index name carries its schema; the table it indexes does not.
std::string Catalog::indexDdl(const TableMeta& table, const KeyMeta& key) {
  std::string columns;
  for (int c : key.colids) columns += (columns.empty() ? "" : ", ") + TableMeta::columnSql(c);
  return std::string("CREATE ") + (key.unique() ? "UNIQUE " : "") + "INDEX IF NOT EXISTS " + key.sqlName(table.dbid) +
         " ON \"t" + std::to_string(table.id) + "\"(" + columns + ")";
}

// `table` may have been read before this write began; the catalog as the write sees it says
// whether another session stored it meanwhile, and with which columns and indexes.
void Catalog::store(const TableMeta& read) {
  if (read.stored) return;
  std::optional<TableMeta> current = tableById(read.dbid, read.id);
  if (!current || current->stored) return;
  const TableMeta& table = *current;
  db_.exec(tableDdl(table.sqlName(), table.columns));
  for (const KeyMeta& key : table.keys) db_.exec(indexDdl(table, key));
  Statement s(db_.handle(), std::string("UPDATE ") + schemaOf(table.dbid) + ".objs SET stored = 1 WHERE dbid = ?1 AND id = ?2");
  s.bind(1, Cell::integer(table.dbid));
  s.bind(2, Cell::integer(table.id));
  s.step();
}

void Catalog::dropTable(const TableMeta& t) {
  // Whether `t` was stored may have changed since it was read; a missing table costs nothing here.
  db_.exec("DROP TABLE IF EXISTS " + t.sqlName());
  for (const char* table : {"keys", "idents"}) {
    Statement s(db_.handle(), std::string("DELETE FROM ") + schemaOf(t.dbid) + "." + table + " WHERE dbid = ?1 AND " +
                                  (std::string_view(table) == "keys" ? "tableid" : "id") + " = ?2");
    s.bind(1, Cell::integer(t.dbid));
    s.bind(2, Cell::integer(t.id));
    s.step();
  }
  dropObject(t.dbid, t.id);
}

}  // namespace engine
