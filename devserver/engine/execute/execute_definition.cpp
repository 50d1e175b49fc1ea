// DROP TABLE, CREATE SCHEMA, CREATE/DROP DATABASE and USE: changes to the catalog, each
// all-or-nothing, and the session's current database. CREATE TABLE is in execute_table.cpp.

#include "engine/execute/executor.h"

#include "engine/values/collation.h"
#include "engine/values/sql_error.h"
#include "engine/values/types.h"

namespace engine {
namespace {


}  // namespace

void Executor::run(const tsql::DropTableStmt& stmt) {
  Translator tr = translator();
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

// An XML schema collection is its name and its schemas' text, checked to be well-formed xml;
// typed xml is held as untyped, so nothing else reads them.
void Executor::run(const tsql::XmlSchemaCollectionStmt& stmt) {
  Translator tr = translator();
  const std::string& name = stmt.name.object();
  if (!stmt.schemas) {
    std::optional<int64_t> dbid = tr.databaseIfAny(stmt.name), uid, id;
    if (dbid) uid = tr.schemaOf(stmt.name, *dbid);
    if (uid) id = session_.catalog->findXmlSchemaCollection(*dbid, *uid, name);
    if (!id) fail(3701, {"xml schema collection", Translator::written(stmt.name)});
    session_.db->atomically([&] { session_.catalog->dropXmlSchemaCollection(*dbid, *id); });
  } else {
    const int64_t dbid = tr.databaseOf(stmt.name);
    const int64_t uid = tr.existingSchema(stmt.name, dbid);
    if (session_.catalog->findXmlSchemaCollection(dbid, uid, name)) fail(2714, {name});
    tsql::DataType type;
    Cell schemas = scalar(*stmt.schemas, &type);
    schemas = convert(schemas, type, types::make(tsql::TypeId::Xml), ConvertMode::Cast);
    session_.db->atomically([&] { session_.catalog->createXmlSchemaCollection(dbid, uid, name, schemas.s); });
  }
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
