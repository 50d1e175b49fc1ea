// CREATE TABLE with its constraints, ALTER TABLE, CREATE and DROP INDEX.
//
// PRIMARY KEY and UNIQUE are SQLite unique indexes, and so are unique indexes; an index is a
// SQLite index. DEFAULT and CHECK are objects holding their expression as written, used by
// INSERT and UPDATE. FOREIGN KEY is recorded in the catalog (sysobjects xtype F) and not
// enforced: the statement that adds one says so. IDENTITY is the table's counter in the
// catalog. Storage options were dropped by the parser. Every statement is all-or-nothing.

#include "engine/execute/executor.h"

#include <cstdio>

#include "common/collation.h"
#include "engine/values/collation.h"
#include "engine/values/sql_error.h"
#include "engine/values/types.h"
#include "sql/parser.h"

namespace engine {
namespace {

using tsql::DataType;
using tsql::TableConstraint;
using tsql::TypeId;

std::string hex16(int64_t id) {
  static const char* digits = "0123456789ABCDEF";
  std::string out(16, '0');
  uint64_t v = static_cast<uint64_t>(id) * 0x9E3779B97F4A7C15ull;
  for (int i = 15; i >= 0; --i, v >>= 4) out[static_cast<size_t>(i)] = digits[v & 15];
  return out;
}

// The name SQL Server makes for an unnamed constraint: PK__table__1A2B3C4D5E6F7081.
std::string generatedName(const char* prefix, const std::string& table, const std::string& column, int64_t salt) {
  std::string name = std::string(prefix) + "__" + table.substr(0, 20) + "__";
  if (!column.empty()) name += column.substr(0, 20) + "__";
  return name + hex16(salt);
}

bool identityType(const DataType& t) {
  switch (t.id) {
    case TypeId::TinyInt:
    case TypeId::SmallInt:
    case TypeId::Int:
    case TypeId::BigInt: return true;
    case TypeId::Decimal:
    case TypeId::Numeric: return t.scale == 0;
    default: return false;
  }
}

// "Could not create constraint or index. See previous errors." after the first error.
[[noreturn]] void failConstraint(int number, std::initializer_list<std::string_view> args) {
  SqlError e(message(number, args, 0));
  e.messages.push_back(message(1750, {}, 0));
  throw e;
}

}  // namespace

ColumnMeta Executor::columnOf(const tsql::ColumnDef& def, const std::string& table) {
  DataType type = types::declared(def.type);
  if (types::isString(type.id) || types::family(type.id) == types::Family::Binary) {
    int limit = types::maxLength(type.id);
    if (!types::isLob(type.id) && type.id != TypeId::SysName && type.length > limit) {
      fail(131, {std::to_string(type.length), def.name, std::to_string(limit)});
    }
  }
  if (!def.collation.empty() && compareCi(def.collation, "DATABASE_DEFAULT") != 0 && compareCi(def.collation, "CATALOG_DEFAULT") != 0) {
    if (!types::isString(type.id)) fail(447, {types::name(type.id)});
    auto collation = wire::collationNamed(def.collation);
    if (!collation) fail(448, {def.collation});
    type.collation = wire::packCollation(*collation);
  }
  if (def.identity && (!identityType(type))) fail(2749, {def.name});
  if (def.primaryKey && def.nullable.value_or(false)) fail(8111, {table});
  bool nullable = def.nullable.value_or(true) && !def.primaryKey && !def.identity && type.id != TypeId::Timestamp;
  ColumnMeta column{def.name, type, nullable, 0};
  // Under ANSI_PADDING OFF char(n) NULL is stored as varchar(n) is and binary(n) NULL as
  // varbinary(n), and none keeps trailing blanks or zero bytes; NOT NULL char and binary are
  // always padded, the N types and (max) never trimmed.
  const bool fixed = (type.id == TypeId::Char || type.id == TypeId::Binary) && nullable;
  const bool varying = (type.id == TypeId::VarChar || type.id == TypeId::VarBinary) && type.length > 0;
  column.trimmed = !session_.options.ansiPadding && (fixed || varying);
  return column;
}

void Executor::run(const tsql::CreateTableStmt& stmt) {
  createTable(stmt.table, stmt.table.object(), stmt.columns, stmt.constraints);
  done(false);
}

void Executor::createTable(const tsql::QualifiedName& table, const std::string& shown,
                           const std::vector<tsql::ColumnDef>& definitions,
                           const std::vector<tsql::TableConstraint>& constraints) {
  Translator tr = translator();
  int64_t dbid = tr.databaseOf(table);
  int64_t uid = tr.existingSchema(table, dbid);
  const std::string& stored = table.object();
  const std::string& name = shown;
  if (session_.catalog->findObject(dbid, uid, stored)) fail(2714, {name});
  std::vector<ColumnMeta> columns;
  const tsql::ColumnDef* identity = nullptr;
  for (const tsql::ColumnDef& def : definitions) {
    for (const ColumnMeta& c : columns) {
      if (compareCi(c.name, def.name) == 0) fail(2705, {def.name, name});
    }
    if (def.identity) {
      if (identity) fail(2744, {name});
      identity = &def;
    }
    columns.push_back(columnOf(def, name));
  }
  int primaryKeys = 0;
  for (const TableConstraint& c : constraints) {
    if (c.kind == TableConstraint::Kind::PrimaryKey && ++primaryKeys > 1) failConstraint(8110, {name});
  }
  bool foreignKeyNoted = false;
  session_.db->atomically([&] {
    TableMeta t = session_.catalog->createTable(dbid, uid, stored, std::move(columns));
    if (identity) {
      IdentityMeta i;
      i.colid = t.column(identity->name)->colid;
      i.seed = identity->identitySeed;
      i.step = identity->identityStep;
      session_.catalog->setIdentity(t, i);
      t.identity = i;
    }
    for (const tsql::ColumnDef& def : definitions) {
      if (def.defaultValue) addDefault(t, *t.column(def.name), def.defaultName, def.defaultText);
    }
    for (const TableConstraint& c : constraints) addConstraint(t, c, foreignKeyNoted);
  });
  ++session_.writeCount;
}

void Executor::addDefault(const TableMeta& table, const ColumnMeta& column, const std::string& name,
                          const std::string& text) {
  for (const ObjectMeta& c : table.constraints) {
    if (c.xtype == "D" && c.parentColumn == column.colid) failConstraint(1781, {column.name});
  }
  // The value must stand alone: no columns, nothing but constants, variables and functions.
  auto parsed = tsql::parseExpression(text);
  if (auto* error = std::get_if<tsql::SyntaxError>(&parsed)) fail(102, {error->near});
  Translator tr = translator();
  Scope empty;
  try {
    tr.expr(*std::get<tsql::ExprPtr>(parsed), empty);
  } catch (SqlError& e) {
    if (e.messages.front().number == 207) fail(128, {e.messages.front().text});
    throw;
  }
  ObjectMeta d;
  d.dbid = table.dbid;
  d.uid = table.uid;
  d.xtype = "D";
  d.parentId = table.id;
  d.parentColumn = column.colid;
  d.definition = text;
  d.name = name.empty() ? generatedName("DF", table.name, column.name, table.id * 131 + column.colid) : name;
  if (session_.catalog->findObject(table.dbid, table.uid, d.name)) failConstraint(2714, {d.name});
  session_.catalog->createObject(d);
}

void Executor::addConstraint(const TableMeta& table, const TableConstraint& c, bool& foreignKeyNoted) {
  using Kind = TableConstraint::Kind;
  std::vector<int> colids;
  for (const std::string& column : c.columns) {
    const ColumnMeta* meta = table.column(column);
    if (!meta) failConstraint(1911, {column});
    colids.push_back(meta->colid);
  }
  if (c.kind == Kind::Default) {
    addDefault(table, *table.column(c.columns.at(0)), c.name, c.exprText);
    return;
  }
  ObjectMeta o;
  o.dbid = table.dbid;
  o.uid = table.uid;
  o.parentId = table.id;
  o.name = c.name;
  const std::string firstColumn = c.columns.empty() ? "" : c.columns.front();
  switch (c.kind) {
    case Kind::PrimaryKey:
      o.xtype = "PK";
      for (const KeyMeta& k : table.keys) {
        if (k.kind == KeyMeta::Kind::PrimaryKey) failConstraint(1779, {table.name});
      }
      for (int colid : colids) {
        for (const ColumnMeta& col : table.columns) {
          if (col.colid == colid && col.nullable) failConstraint(8111, {table.name});
        }
      }
      if (o.name.empty()) o.name = generatedName("PK", table.name, "", table.id);
      break;
    case Kind::Unique:
      o.xtype = "UQ";
      if (o.name.empty()) o.name = generatedName("UQ", table.name, "", table.id * 7 + table.keys.size());
      break;
    case Kind::Check: {
      o.xtype = "C";
      // It must make sense over the table's columns now, as SQL Server checks it.
      Translator tr = translator();
      Scope scope = targetScope(tsql::QualifiedName{{table.name}}, table, tr.newAlias());
      tr.expr(*c.expr, scope);
      if (colids.size() == 1) o.parentColumn = colids[0];
      o.definition = c.exprText;
      if (o.name.empty()) o.name = generatedName("CK", table.name, firstColumn, table.id * 11 + table.constraints.size());
      break;
    }
    case Kind::ForeignKey: {
      o.xtype = "F";
      Translator tr = translator();
      std::optional<TableMeta> referenced = tr.findUserTable(c.references);
      if (!referenced) failConstraint(1767, {Translator::written(c.references)});
      // The table it references, which TRUNCATE TABLE then refuses (4712).
      o.definition = std::to_string(referenced->id);
      if (o.name.empty()) o.name = generatedName("FK", table.name, firstColumn, table.id * 13 + table.constraints.size());
      if (!foreignKeyNoted) {
        Message m = message(50000, {"FOREIGN KEY constraint '" + o.name +
                                    "' is recorded in the catalog but not enforced by this server."},
                            line_);
        m.severity = 10;
        sink_.message(m);
        foreignKeyNoted = true;
      }
      break;
    }
    case Kind::Default: break;
  }
  if (session_.catalog->findObject(table.dbid, table.uid, o.name)) failConstraint(2714, {o.name});
  int64_t id = session_.catalog->createObject(o);
  if (c.kind == Kind::PrimaryKey || c.kind == Kind::Unique) {
    KeyMeta key;
    key.name = o.name;
    key.kind = c.kind == Kind::PrimaryKey ? KeyMeta::Kind::PrimaryKey : KeyMeta::Kind::Unique;
    key.colids = colids;
    key.id = id;
    try {
      session_.catalog->addKey(table, key);
    } catch (SqlError& e) {
      if (e.messages.front().number != 2627) throw;
      failConstraint(1505, {"dbo." + table.name, o.name, "(?)"});
    }
  }
}

void Executor::run(const tsql::AlterTableStmt& stmt) {
  using Action = tsql::AlterTableStmt::Action;
  Translator tr = translator();
  std::optional<TableMeta> found = tr.findUserTable(stmt.table);
  if (!found) fail(4902, {Translator::written(stmt.table)});
  TableMeta table = std::move(*found);
  session_.db->atomically([&] {
    // As the write sees it: another session may have stored or dropped it since it was read.
    std::optional<TableMeta> current = session_.catalog->tableById(table.dbid, table.id);
    if (!current) fail(4902, {Translator::written(stmt.table)});
    table = std::move(*current);
    switch (stmt.action) {
      case Action::Add: {
        for (const tsql::ColumnDef& def : stmt.columns) addColumn(table, def);
        bool foreignKeyNoted = false;
        for (const TableConstraint& c : stmt.constraints) {
          addConstraint(table, c, foreignKeyNoted);
          table = *session_.catalog->tableById(table.dbid, table.id);
        }
        break;
      }
      case Action::DropColumns:
        for (const std::string& name : stmt.names) {
          if (!table.column(name)) {
            if (stmt.ifExists) continue;
            fail(4924, {"DROP COLUMN", name, table.name});
          }
          dropColumn(table, name);
          table = *session_.catalog->tableById(table.dbid, table.id);
        }
        break;
      case Action::DropConstraints:
        for (const std::string& name : stmt.names) {
          dropConstraint(table, name, stmt.ifExists);
          table = *session_.catalog->tableById(table.dbid, table.id);
        }
        break;
      case Action::AlterColumn: alterColumn(table, stmt.columns.at(0)); break;
      case Action::NoEffect: break;
    }
  });
  ++session_.writeCount;
  done(false);
}

void Executor::addColumn(TableMeta& table, const tsql::ColumnDef& def) {
  if (table.column(def.name)) fail(2705, {def.name, table.name});
  ColumnMeta column = columnOf(def, table.name);
  if (def.identity && table.identity) fail(2744, {table.name});
  int64_t rows = 0;
  if (table.stored) {
    Statement count(session_.db->handle(), "SELECT count(*) FROM " + table.sqlName());
    count.step();
    rows = count.column(0).i;
  }
  // Rows already there take the default when the column may not be NULL, as SQL Server fills
  // them; a NOT NULL column without one cannot be added to a table with rows (4901).
  std::string value = "NULL";
  std::vector<Cell> bindings;
  if (def.defaultValue && !column.nullable) {
    Translator tr = translator();
    Scope empty;
    value = tr.convert(tr.expr(*def.defaultValue, empty), column.type, ConvertMode::Assign);
    bindings = tr.bindings();
  } else if (!column.nullable && !def.identity && rows > 0) {
    fail(4901, {def.name});
  }
  if (!bindings.empty()) {
    // The rebuild copies with plain SQL: evaluate the default once and paste its value.
    Statement s(session_.db->handle(), "SELECT " + value);
    for (size_t i = 0; i < bindings.size(); ++i) s.bind(static_cast<int>(i + 1), bindings[i]);
    s.step();
    Cell v = s.column(0);
    std::string literal;
    switch (v.kind) {
      case Cell::Kind::Null: literal = "NULL"; break;
      case Cell::Kind::Int: literal = std::to_string(v.i); break;
      case Cell::Kind::Real: {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.17g", v.d);
        literal = buf;
        break;
      }
      case Cell::Kind::Blob: {
        static const char* digits = "0123456789ABCDEF";
        literal = "X'";
        for (unsigned char ch : v.s) {
          literal += digits[ch >> 4];
          literal += digits[ch & 15];
        }
        literal += "'";
        break;
      }
      case Cell::Kind::Text:
        literal = "'";
        for (char ch : v.s) literal += ch == '\'' ? std::string("''") : std::string(1, ch);
        literal += "'";
        break;
    }
    value = literal;
  }
  if (def.identity) {
    // Existing rows are numbered in their order of insertion.
    value = "(" + std::to_string(def.identitySeed) + " + " + std::to_string(def.identityStep) +
            " * (SELECT count(*) FROM " + table.sqlName() + " AS o WHERE o.rowid < " + table.sqlName() + ".rowid))";
  }
  ColumnMeta added = session_.catalog->addColumn(table, column, value);
  table = *session_.catalog->tableById(table.dbid, table.id);
  if (def.identity) {
    IdentityMeta i;
    i.colid = added.colid;
    i.seed = def.identitySeed;
    i.step = def.identityStep;
    if (rows > 0) i.current = def.identitySeed + def.identityStep * (rows - 1);
    session_.catalog->setIdentity(table, i);
  }
  if (def.defaultValue) addDefault(table, added, def.defaultName, def.defaultText);
  table = *session_.catalog->tableById(table.dbid, table.id);
}

// What stands in the way of dropping or changing a column: 5074 for each, then 4922.
void Executor::checkNoDependents(const TableMeta& table, const ColumnMeta& column, const char* verb) {
  std::vector<Message> dependents;
  for (const KeyMeta& k : table.keys) {
    for (int colid : k.colids) {
      if (colid != column.colid) continue;
      bool constraint = k.kind == KeyMeta::Kind::PrimaryKey || k.kind == KeyMeta::Kind::Unique;
      dependents.push_back(message(5074, {std::string(constraint ? "object" : "index"), k.name, column.name}, 0));
    }
  }
  for (const ObjectMeta& c : table.constraints) {
    if (c.parentColumn == column.colid) dependents.push_back(message(5074, {"object", c.name, column.name}, 0));
  }
  if (table.identity && table.identity->colid == column.colid && std::string_view(verb) == "ALTER COLUMN")
    dependents.push_back(message(5074, {"object", "IDENTITY", column.name}, 0));
  if (dependents.empty()) return;
  SqlError e(dependents.front());
  for (size_t i = 1; i < dependents.size(); ++i) e.messages.push_back(dependents[i]);
  e.messages.push_back(message(4922, {verb, column.name}, 0));
  throw e;
}

void Executor::dropColumn(const TableMeta& table, const std::string& name) {
  const ColumnMeta& column = *table.column(name);
  checkNoDependents(table, column, "DROP COLUMN");
  if (table.identity && table.identity->colid == column.colid) {
    Statement s(session_.db->handle(), "DELETE FROM " + std::string(Catalog::schemaOf(table.dbid)) +
                                          ".idents WHERE dbid = ?1 AND id = ?2");
    s.bind(1, Cell::integer(table.dbid));
    s.bind(2, Cell::integer(table.id));
    s.step();
  }
  session_.catalog->dropColumn(table, column.colid);
}

void Executor::alterColumn(const TableMeta& table, const tsql::ColumnDef& def) {
  const ColumnMeta* old = table.column(def.name);
  if (!old) fail(4924, {"ALTER COLUMN", def.name, table.name});
  checkNoDependents(table, *old, "ALTER COLUMN");
  ColumnMeta column = columnOf(def, table.name);
  column.name = old->name;
  column.colid = old->colid;
  Translator tr = translator();
  Typed current;
  current.sql = TableMeta::columnSql(old->colid);
  current.type = types::exprType(old->type);
  // Every value must fit the new type (8152 for text that would be cut, 245 and 8115 for
  // values that do not convert), and NULLs stop a NOT NULL (515); nothing changes then.
  std::string converted = tr.convert(current, column.type, ConvertMode::Assign);
  std::string probe = "SELECT " + converted + " FROM " + table.sourceSql();
  {
    Statement s(session_.db->handle(), probe);
    for (size_t i = 0; i < tr.bindings().size(); ++i) s.bind(static_cast<int>(i + 1), tr.bindings()[i]);
    while (s.step()) {
    }
  }
  if (!column.nullable) {
    Statement s(session_.db->handle(), "SELECT 1 FROM " + table.sourceSql() + " WHERE " + current.sql + " IS NULL LIMIT 1");
    if (s.step()) {
      auto info = session_.catalog->databaseById(table.dbid);
      SqlError e(message(515, {column.name, (info ? info->name : "") + "." +
                                                session_.catalog->schemaName(table.dbid, table.uid) + "." + table.name,
                               "UPDATE"},
                         0));
      e.messages.push_back(message(3621, {}, 0));
      throw e;
    }
  }
  if (!tr.bindings().empty() && table.stored) {
    // The rebuild runs as plain SQL; a conversion that needs bound values changes in place.
    session_.catalog->alterColumn(table, column, TableMeta::columnSql(old->colid));
    Statement s(session_.db->handle(), "UPDATE " + table.sqlName() + " SET " + current.sql + " = " + converted);
    for (size_t i = 0; i < tr.bindings().size(); ++i) s.bind(static_cast<int>(i + 1), tr.bindings()[i]);
    while (s.step()) {
    }
  } else {
    session_.catalog->alterColumn(table, column, converted);
  }
}

void Executor::dropConstraint(const TableMeta& table, const std::string& name, bool ifExists) {
  for (const KeyMeta& k : table.keys) {
    if (compareCi(k.name, name) == 0 && k.kind != KeyMeta::Kind::Index && k.kind != KeyMeta::Kind::UniqueIndex) {
      session_.catalog->dropKey(table, k);
      session_.catalog->dropObject(table.dbid, k.id);
      return;
    }
  }
  for (const ObjectMeta& c : table.constraints) {
    if (compareCi(c.name, name) == 0) {
      session_.catalog->dropObject(table.dbid, c.id);
      return;
    }
  }
  if (ifExists) return;
  SqlError e(message(3728, {name}, 0));
  e.messages.push_back(message(3727, {}, 0));
  throw e;
}

void Executor::run(const tsql::CreateIndexStmt& stmt) {
  Translator tr = translator();
  std::optional<TableMeta> table = tr.findUserTable(stmt.table);
  if (!table) fail(1088, {Translator::written(stmt.table)});
  for (const KeyMeta& k : table->keys) {
    if (compareCi(k.name, stmt.name) == 0) fail(1913, {stmt.name, table->name});
  }
  KeyMeta key;
  key.name = stmt.name;
  key.kind = stmt.unique ? KeyMeta::Kind::UniqueIndex : KeyMeta::Kind::Index;
  for (const std::string& column : stmt.columns) {
    const ColumnMeta* meta = table->column(column);
    if (!meta) fail(1911, {column});
    key.colids.push_back(meta->colid);
  }
  try {
    session_.db->atomically([&] {
      std::optional<TableMeta> current = session_.catalog->tableById(table->dbid, table->id);
      if (!current) fail(1088, {Translator::written(stmt.table)});
      session_.catalog->addKey(*current, key);
    });
  } catch (SqlError& e) {
    if (e.messages.front().number != 2627) throw;
    SqlError dup(message(1505, {session_.catalog->schemaName(table->dbid, table->uid) + "." + table->name, stmt.name, "(?)"}, 0));
    dup.messages.push_back(message(3621, {}, 0));
    throw dup;
  }
  ++session_.writeCount;
  done(false);
}

void Executor::run(const tsql::DropIndexStmt& stmt) {
  Translator tr = translator();
  for (const auto& [tableName, index] : stmt.indexes) {
    std::optional<TableMeta> table = tr.findUserTable(tableName);
    const KeyMeta* key = nullptr;
    if (table) {
      for (const KeyMeta& k : table->keys) {
        if (compareCi(k.name, index) == 0) key = &k;
      }
    }
    if (!key) {
      if (stmt.ifExists) continue;
      fail(3701, {"index", Translator::written(tableName) + "." + index});
    }
    if (key->kind == KeyMeta::Kind::PrimaryKey || key->kind == KeyMeta::Kind::Unique) fail(3723, {index});
    session_.db->atomically([&] { session_.catalog->dropKey(*table, *key); });
    ++session_.writeCount;
  }
  done(false);
}

}  // namespace engine
