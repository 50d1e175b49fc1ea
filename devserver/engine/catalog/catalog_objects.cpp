// The catalog's objects beside tables and columns: modules, constraints, keys and indexes,
// identity, the column changes of ALTER TABLE, and the names of temporary objects; see
// catalog.h.

#include <string>

#include "engine/catalog/catalog.h"
#include "engine/values/collation.h"
#include "engine/values/types.h"

namespace engine {
namespace {

// sysobjects.xtype is char(2): one-letter kinds carry a trailing blank.
std::string padded(const std::string& xtype) { return xtype.size() == 1 ? xtype + " " : xtype; }

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string colidList(const std::vector<int>& colids) {
  std::string out;
  for (int c : colids) out += (out.empty() ? "" : ",") + std::to_string(c);
  return out;
}

std::vector<int> parseColids(const std::string& text) {
  std::vector<int> out;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find(',', i);
    if (j == std::string::npos) j = text.size();
    out.push_back(std::stoi(text.substr(i, j - i)));
    i = j + 1;
  }
  return out;
}

constexpr const char* kObjectColumns = "id, dbid, uid, name, xtype, parent_obj, parent_col, definition, quoted_ident";

ObjectMeta readObject(Statement& s) {
  ObjectMeta o;
  o.id = s.column(0).i;
  o.dbid = s.column(1).i;
  o.uid = s.column(2).i;
  o.name = s.column(3).s;
  o.xtype = trimmed(s.column(4).s);
  o.parentId = s.column(5).i;
  o.parentColumn = static_cast<int>(s.column(6).i);
  o.definition = s.column(7).kind == Cell::Kind::Null ? "" : s.column(7).s;
  o.quotedIdentifier = s.column(8).i != 0;
  return o;
}

}  // namespace

std::string KeyMeta::sqlName(int64_t dbid) const {
  return std::string("\"") + Catalog::schemaOf(dbid) + "\".\"k" + std::to_string(id) + "\"";
}

std::optional<ObjectMeta> Catalog::findObject(int64_t dbid, int64_t uid, std::string_view name) {
  Statement s(db_.handle(), std::string("SELECT ") + kObjectColumns + " FROM " + schemaOf(dbid) +
                                ".objs WHERE dbid = ?1 AND uid = ?2 AND name = ?3");
  s.bind(1, Cell::integer(dbid));
  s.bind(2, Cell::integer(uid));
  s.bind(3, Cell::string(storedName(dbid, name)));
  if (!s.step()) return std::nullopt;
  noteGlobalTemp(dbid, name);
  return readObject(s);
}

std::optional<ObjectMeta> Catalog::objectById(int64_t dbid, int64_t id) {
  Statement s(db_.handle(), std::string("SELECT ") + kObjectColumns + " FROM " + schemaOf(dbid) +
                                ".objs WHERE id = ?1 AND dbid = ?2");
  s.bind(1, Cell::integer(id));
  s.bind(2, Cell::integer(dbid));
  if (!s.step()) return std::nullopt;
  return readObject(s);
}

int64_t Catalog::createObject(ObjectMeta o) {
  o.id = ids_.nextObject++;
  // A temporary table's constraints keep their names, as in SQL Server (where they clash).
  if (o.parentId == 0) {
    noteGlobalTemp(o.dbid, o.name);
    o.name = storedName(o.dbid, o.name);
  }
  Statement s(db_.handle(), std::string("INSERT INTO ") + schemaOf(o.dbid) +
                                ".objs(id, dbid, uid, name, xtype, parent_obj, parent_col, definition, quoted_ident, crdate) "
                                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, tsql_getdate())");
  s.bind(1, Cell::integer(o.id));
  s.bind(2, Cell::integer(o.dbid));
  s.bind(3, Cell::integer(o.uid));
  s.bind(4, Cell::string(o.name));
  s.bind(5, Cell::string(padded(o.xtype)));
  s.bind(6, Cell::integer(o.parentId));
  s.bind(7, Cell::integer(o.parentColumn));
  s.bind(8, o.definition.empty() ? Cell::null() : Cell::string(o.definition));
  s.bind(9, Cell::integer(o.quotedIdentifier ? 1 : 0));
  s.step();
  return o.id;
}

void Catalog::replaceDefinition(int64_t dbid, int64_t id, const std::string& definition, bool quotedIdentifier) {
  Statement s(db_.handle(), std::string("UPDATE ") + schemaOf(dbid) +
                                ".objs SET definition = ?1, quoted_ident = ?4 WHERE dbid = ?2 AND id = ?3");
  s.bind(1, Cell::string(definition));
  s.bind(2, Cell::integer(dbid));
  s.bind(3, Cell::integer(id));
  s.bind(4, Cell::integer(quotedIdentifier ? 1 : 0));
  s.step();
}

void Catalog::dropObject(int64_t dbid, int64_t id) {
  const std::string schema = schemaOf(dbid);
  for (const char* sql : {".cols WHERE dbid = ?1 AND id = ?2", ".objs WHERE dbid = ?1 AND parent_obj = ?2",
                          ".objs WHERE dbid = ?1 AND id = ?2"}) {
    Statement s(db_.handle(), "DELETE FROM " + schema + sql);
    s.bind(1, Cell::integer(dbid));
    s.bind(2, Cell::integer(id));
    s.step();
  }
}

void Catalog::setColumns(int64_t dbid, int64_t id, std::vector<ColumnMeta> columns) {
  Statement s(db_.handle(), "DELETE FROM " + std::string(schemaOf(dbid)) + ".cols WHERE dbid = ?1 AND id = ?2");
  s.bind(1, Cell::integer(dbid));
  s.bind(2, Cell::integer(id));
  s.step();
  for (size_t i = 0; i < columns.size(); ++i) {
    columns[i].colid = static_cast<int>(i + 1);
    insertColumn(dbid, id, columns[i]);
  }
}

void Catalog::loadTableDetails(TableMeta& t) {
  const std::string schema = schemaOf(t.dbid);
  {
    Statement s(db_.handle(), "SELECT colid, seed, step, current FROM " + schema + ".idents WHERE dbid = ?1 AND id = ?2");
    s.bind(1, Cell::integer(t.dbid));
    s.bind(2, Cell::integer(t.id));
    if (s.step()) {
      IdentityMeta i;
      i.colid = static_cast<int>(s.column(0).i);
      i.seed = s.column(1).i;
      i.step = s.column(2).i;
      if (s.column(3).kind != Cell::Kind::Null) i.current = s.column(3).i;
      t.identity = i;
    }
  }
  {
    Statement s(db_.handle(), "SELECT name, kind, colids, id FROM " + schema +
                                  ".keys WHERE dbid = ?1 AND tableid = ?2 ORDER BY id");
    s.bind(1, Cell::integer(t.dbid));
    s.bind(2, Cell::integer(t.id));
    while (s.step()) {
      KeyMeta k;
      k.name = s.column(0).s;
      k.kind = static_cast<KeyMeta::Kind>(s.column(1).i);
      k.colids = parseColids(s.column(2).s);
      k.id = s.column(3).i;
      t.keys.push_back(std::move(k));
    }
  }
  {
    Statement s(db_.handle(), std::string("SELECT ") + kObjectColumns + " FROM " + schema +
                                  ".objs WHERE dbid = ?1 AND parent_obj = ?2 AND xtype IN ('D ', 'C ', 'F ') ORDER BY id");
    s.bind(1, Cell::integer(t.dbid));
    s.bind(2, Cell::integer(t.id));
    while (s.step()) t.constraints.push_back(readObject(s));
  }
}

void Catalog::addKey(const TableMeta& table, KeyMeta key) {
  if (key.id == 0) key.id = ids_.nextObject++;
  // A table not yet stored gets the index with its SQLite table.
  if (table.stored) db_.exec(indexDdl(table, key));
  Statement s(db_.handle(), std::string("INSERT INTO ") + schemaOf(table.dbid) +
                                ".keys(dbid, tableid, name, kind, colids, id) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  s.bind(1, Cell::integer(table.dbid));
  s.bind(2, Cell::integer(table.id));
  s.bind(3, Cell::string(key.name));
  s.bind(4, Cell::integer(static_cast<int>(key.kind)));
  s.bind(5, Cell::string(colidList(key.colids)));
  s.bind(6, Cell::integer(key.id));
  s.step();
}

void Catalog::dropKey(const TableMeta& table, const KeyMeta& key) {
  db_.exec("DROP INDEX IF EXISTS " + key.sqlName(table.dbid));
  Statement s(db_.handle(), std::string("DELETE FROM ") + schemaOf(table.dbid) +
                                ".keys WHERE dbid = ?1 AND tableid = ?2 AND name = ?3");
  s.bind(1, Cell::integer(table.dbid));
  s.bind(2, Cell::integer(table.id));
  s.bind(3, Cell::string(key.name));
  s.step();
}

void Catalog::setIdentity(const TableMeta& table, const IdentityMeta& identity) {
  Statement s(db_.handle(), std::string("INSERT OR REPLACE INTO ") + schemaOf(table.dbid) +
                                ".idents(dbid, id, colid, seed, step, current) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  s.bind(1, Cell::integer(table.dbid));
  s.bind(2, Cell::integer(table.id));
  s.bind(3, Cell::integer(identity.colid));
  s.bind(4, Cell::integer(identity.seed));
  s.bind(5, Cell::integer(identity.step));
  s.bind(6, identity.current ? Cell::integer(*identity.current) : Cell::null());
  s.step();
}

void Catalog::setIdentityCurrent(const TableMeta& table, int64_t current) {
  Statement s(db_.handle(), std::string("UPDATE ") + schemaOf(table.dbid) +
                                ".idents SET current = ?1 WHERE dbid = ?2 AND id = ?3");
  s.bind(1, Cell::integer(current));
  s.bind(2, Cell::integer(table.dbid));
  s.bind(3, Cell::integer(table.id));
  s.step();
}

// SQLite cannot add NOT NULL to a column of a filled table or change a column's type in
// place, so the table is rebuilt: a new table with every column as now declared, the rows
// copied through `valueSql` (one expression over the old table per column), and the indexes
// made again.
void Catalog::rebuildTable(const TableMeta& table, const std::vector<ColumnMeta>& columns,
                           const std::vector<std::string>& valueSql) {
  if (!table.stored) return;  // it will be made as the catalog then says
  const std::string fresh = "\"" + std::string(schemaOf(table.dbid)) + "\".\"t" + std::to_string(table.id) + "_new\"";
  std::string names, values;
  for (size_t i = 0; i < columns.size(); ++i) {
    names += (i ? ", " : "") + TableMeta::columnSql(columns[i].colid);
    values += (i ? ", " : "") + valueSql[i];
  }
  db_.exec(tableDdl(fresh, columns));
  db_.exec("INSERT INTO " + fresh + "(" + names + ") SELECT " + values + " FROM " + table.sqlName());
  db_.exec("DROP TABLE " + table.sqlName());
  db_.exec("ALTER TABLE " + fresh + " RENAME TO \"t" + std::to_string(table.id) + "\"");
  for (const KeyMeta& key : table.keys) db_.exec(indexDdl(table, key));
}

ColumnMeta Catalog::addColumn(const TableMeta& table, ColumnMeta column, const std::string& valueSql) {
  int colid = 0;
  {
    Statement s(db_.handle(), "SELECT coalesce(max(colid), 0) + 1 FROM " + std::string(schemaOf(table.dbid)) +
                                  ".cols WHERE dbid = ?1 AND id = ?2");
    s.bind(1, Cell::integer(table.dbid));
    s.bind(2, Cell::integer(table.id));
    s.step();
    colid = static_cast<int>(s.column(0).i);
  }
  column.colid = colid;
  std::vector<ColumnMeta> columns = table.columns;
  std::vector<std::string> values;
  for (const ColumnMeta& c : columns) values.push_back(TableMeta::columnSql(c.colid));
  columns.push_back(column);
  values.push_back(valueSql);
  rebuildTable(table, columns, values);
  insertColumn(table.dbid, table.id, column);
  return column;
}

void Catalog::dropColumn(const TableMeta& table, int colid) {
  if (table.stored) db_.exec("ALTER TABLE " + table.sqlName() + " DROP COLUMN " + TableMeta::columnSql(colid));
  deleteColumn(table, colid);
}

void Catalog::deleteColumn(const TableMeta& table, int colid) {
  Statement s(db_.handle(), "DELETE FROM " + std::string(schemaOf(table.dbid)) +
                                ".cols WHERE dbid = ?1 AND id = ?2 AND colid = ?3");
  s.bind(1, Cell::integer(table.dbid));
  s.bind(2, Cell::integer(table.id));
  s.bind(3, Cell::integer(colid));
  s.step();
}

void Catalog::alterColumn(const TableMeta& table, const ColumnMeta& column, const std::string& convertSql) {
  std::vector<ColumnMeta> columns = table.columns;
  std::vector<std::string> values;
  for (ColumnMeta& c : columns) {
    if (c.colid == column.colid) {
      c = column;
      values.push_back(convertSql);
    } else {
      values.push_back(TableMeta::columnSql(c.colid));
    }
  }
  rebuildTable(table, columns, values);
  deleteColumn(table, column.colid);
  insertColumn(table.dbid, table.id, column);
}

namespace {

constexpr size_t kTempNameWidth = 116;  // SQL Server's limit on a temporary table's name

bool isLocalTemp(int64_t dbid, std::string_view name) {
  return dbid == kTempdbId && name.size() > 1 && name[0] == '#' && name[1] != '#';
}

size_t utf8Length(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

std::string Catalog::storedName(int64_t dbid, std::string_view name) const {
  if (tempSuffix_.empty() || !isLocalTemp(dbid, name)) return std::string(name);
  size_t length = utf8Length(name);
  // Already the stored form (tempdb..[#t____...00000000001A]), or too long to be padded.
  if (length >= kTempNameWidth) return std::string(name);
  return std::string(name) + std::string(kTempNameWidth - length, '_') + tempSuffix_;
}

void Catalog::noteGlobalTemp(int64_t dbid, std::string_view name) const {
  if (dbid == kTempdbId && name.size() > 2 && name[0] == '#' && name[1] == '#' && onGlobalTemp)
    onGlobalTemp(std::string(name));
}

std::vector<ObjectMeta> Catalog::objectsOfKind(int64_t dbid, const std::string& xtype) {
  std::vector<ObjectMeta> out;
  Statement s(db_.handle(), std::string("SELECT ") + kObjectColumns + " FROM " + schemaOf(dbid) +
                                ".objs WHERE dbid = ?1 AND trim(xtype) = ?2 ORDER BY id");
  s.bind(1, Cell::integer(dbid));
  s.bind(2, Cell::string(xtype));
  while (s.step()) out.push_back(readObject(s));
  return out;
}

std::vector<ObjectMeta> Catalog::sessionTempObjects() {
  std::vector<ObjectMeta> out;
  if (tempSuffix_.empty()) return out;
  Statement s(db_.handle(), std::string("SELECT ") + kObjectColumns +
                                " FROM tdb.objs WHERE dbid = ?1 AND parent_obj = 0 AND name LIKE '#%' "
                                "AND substr(name, ?2) = ?3");
  s.bind(1, Cell::integer(kTempdbId));
  s.bind(2, Cell::integer(static_cast<int64_t>(kTempNameWidth + 1)));
  s.bind(3, Cell::string(tempSuffix_));
  while (s.step()) out.push_back(readObject(s));
  return out;
}

std::vector<ObjectMeta> Catalog::globalTempObjects(const std::string& name) {
  std::vector<ObjectMeta> out;
  Statement s(db_.handle(), std::string("SELECT ") + kObjectColumns +
                                " FROM tdb.objs WHERE dbid = ?1 AND parent_obj = 0 AND name = ?2");
  s.bind(1, Cell::integer(kTempdbId));
  s.bind(2, Cell::string(name));
  while (s.step()) out.push_back(readObject(s));
  return out;
}

void Catalog::dropTemp(const ObjectMeta& object) {
  db_.atomically([&] {
    if (object.xtype == "U") {
      if (auto table = tableById(object.dbid, object.id)) dropTable(*table);
    } else {
      dropObject(object.dbid, object.id);
    }
  });
}

std::optional<int64_t> Catalog::findXmlSchemaCollection(int64_t dbid, int64_t uid, std::string_view name) {
  Statement s(db_.handle(), std::string("SELECT id FROM ") + schemaOf(dbid) +
                                ".xml_collections WHERE dbid = ?1 AND uid = ?2 AND name = ?3");
  s.bind(1, Cell::integer(dbid));
  s.bind(2, Cell::integer(uid));
  s.bind(3, Cell::string(std::string(name)));
  if (!s.step()) return std::nullopt;
  return s.column(0).i;
}

void Catalog::createXmlSchemaCollection(int64_t dbid, int64_t uid, const std::string& name,
                                        const std::string& schemas) {
  const std::string table = std::string(schemaOf(dbid)) + ".xml_collections";
  Statement s(db_.handle(), "INSERT INTO " + table +
                                "(dbid, id, uid, name, schemas, crdate) SELECT ?1, coalesce(max(id) + 1, 65536), ?2, "
                                "?3, ?4, tsql_getdate() FROM " + table + " WHERE dbid = ?1");
  s.bind(1, Cell::integer(dbid));
  s.bind(2, Cell::integer(uid));
  s.bind(3, Cell::string(name));
  s.bind(4, Cell::string(schemas));
  s.step();
}

void Catalog::dropXmlSchemaCollection(int64_t dbid, int64_t id) {
  Statement s(db_.handle(), std::string("DELETE FROM ") + schemaOf(dbid) + ".xml_collections WHERE dbid = ?1 AND id = ?2");
  s.bind(1, Cell::integer(dbid));
  s.bind(2, Cell::integer(id));
  s.step();
}

}  // namespace engine
