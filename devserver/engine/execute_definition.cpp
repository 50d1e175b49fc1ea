// CREATE/DROP TABLE, CREATE SCHEMA, CREATE/DROP DATABASE and USE: changes to the catalog,
// each all-or-nothing, and the session's current database.

#include "engine/executor.h"

#include "engine/collation.h"
#include "engine/sql_error.h"
#include "engine/types.h"

namespace engine {
namespace {

using tsql::DataType;
using tsql::TypeId;

}  // namespace

void Executor::run(const tsql::CreateTableStmt& stmt) {
  EvalContext ctx = context();
  Translator tr(*session_.catalog, ctx);
  int64_t dbid = tr.databaseOf(stmt.table);
  int64_t uid = tr.existingSchema(stmt.table, dbid);
  const std::string& name = stmt.table.object();
  if (session_.catalog->findTable(dbid, uid, name)) fail(2714, {name});
  std::vector<ColumnMeta> columns;
  for (const tsql::ColumnDef& def : stmt.columns) {
    for (const ColumnMeta& c : columns) {
      if (compareCi(c.name, def.name) == 0) fail(2705, {def.name, name});
    }
    DataType type = types::declared(def.type);
    if (types::isString(type.id) || types::family(type.id) == types::Family::Binary) {
      int limit = types::maxLength(type.id);
      if (!types::isLob(type.id) && type.id != TypeId::SysName && type.length > limit) {
        fail(131, {std::to_string(type.length), def.name, std::to_string(limit)});
      }
    }
    bool nullable = def.nullable.value_or(true) && !def.primaryKey;
    columns.push_back(ColumnMeta{def.name, type, nullable, 0});
  }
  session_.db->atomically([&] { session_.catalog->createTable(dbid, uid, name, std::move(columns)); });
  ++session_.writeCount;
  done(false);
}

void Executor::run(const tsql::DropTableStmt& stmt) {
  EvalContext ctx = context();
  Translator tr(*session_.catalog, ctx);
  for (const tsql::QualifiedName& target : stmt.tables) {
    std::optional<TableMeta> t = tr.findUserTable(target);
    if (!t) {
      if (stmt.ifExists) continue;
      fail(3701, {"table", Translator::written(target)});
    }
    session_.db->atomically([&] { session_.catalog->dropTable(*t); });
    ++session_.writeCount;
  }
  done(false);
}

void Executor::run(const tsql::CreateSchemaStmt& stmt) {
  const std::string& name = stmt.name;
  if (session_.catalog->findSchema(session_.dbid, name)) fail(2714, {name});
  session_.db->atomically([&] { session_.catalog->createSchema(session_.dbid, name); });
  ++session_.writeCount;
  done(false);
}

void Executor::run(const tsql::CreateDatabaseStmt& stmt) {
  if (session_.transaction->count() > 0) fail(226, {"CREATE DATABASE"});
  const std::string& name = stmt.name;
  if (session_.catalog->findDatabase(name)) fail(1801, {name});
  session_.db->atomically([&] { session_.catalog->createDatabase(name); });
  ++session_.writeCount;
  done(false);
}

void Executor::run(const tsql::DropDatabaseStmt& stmt) {
  if (session_.transaction->count() > 0) fail(226, {"DROP DATABASE"});
  for (const std::string& name : stmt.names) {
    auto info = session_.catalog->findDatabase(name);
    if (!info) fail(3701, {"database", name});
    if (info->dbid <= 4) fail(3708, {info->name});
    {
      std::lock_guard lock(server_.mutex);
      for (const SessionState* s : server_.sessions) {
        if (s->dbid == info->dbid) fail(3702, {info->name});
      }
    }
    session_.db->atomically([&] { session_.catalog->dropDatabase(info->dbid); });
    ++session_.writeCount;
  }
  done(false);
}

void Executor::run(const tsql::UseStmt& stmt) {
  const std::string& name = stmt.database;
  auto info = session_.catalog->findDatabase(name);
  if (!info) fail(911, {name});
  std::string old = session_.dbName;
  session_.dbid = info->dbid;
  session_.dbName = info->name;
  sink_.databaseChanged(info->name, old);
  sink_.message(message(5701, {info->name}, line_));
  done(false);
}

}  // namespace engine
