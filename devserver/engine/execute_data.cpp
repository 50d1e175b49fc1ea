// SELECT, SELECT ... INTO, INSERT, UPDATE and DELETE: each statement translated once and run
// as one SQLite statement, a changing one all-or-nothing.

#include "engine/executor.h"

#include "engine/collation.h"
#include "engine/sql_error.h"
#include "engine/types.h"
#include "engine/value_reader.h"

namespace engine {
namespace {

using tsql::DataType;

const ColumnMeta* findColumn(const TableMeta& t, std::string_view name) {
  for (const ColumnMeta& c : t.columns) {
    if (compareCi(c.name, name) == 0) return &c;
  }
  return nullptr;
}

}  // namespace

void Executor::run(const tsql::SelectStmt& stmt) {
  if (stmt.query->into) {
    selectInto(*stmt.query);
    return;
  }
  EvalContext ctx = context();
  Translator tr(*session_.catalog, ctx);
  TranslatedSelect q = tr.select(*stmt.query);
  if (formatOnly_) {
    sink_.columns(q.columns);
    done(false);
    return;
  }
  Statement s(session_.db->handle(), q.sql);
  for (size_t i = 0; i < tr.bindings().size(); ++i)
    s.bind(static_cast<int>(i + 1), tr.bindings()[i]);
  sink_.columns(q.columns);
  uint64_t rows = 0;
  Row row(q.columns.size());
  while (s.step()) {
    for (size_t i = 0; i < q.columns.size(); ++i)
      row[i] = toValue(s.column(static_cast<int>(i)), q.columns[i].type);
    sink_.row(row);
    ++rows;
    if (sink_.cancelled()) break;
  }
  session_.rowCount = static_cast<int64_t>(rows);
  done(true, rows);
}

void Executor::run(const tsql::InsertStmt& stmt) {
  EvalContext ctx = context();
  Translator tr(*session_.catalog, ctx);
  ResolvedTable rt = tr.userTable(stmt.table);
  const TableMeta& t = rt.table;
  std::vector<const ColumnMeta*> targets;
  if (stmt.columns.empty()) {
    for (const ColumnMeta& c : t.columns) targets.push_back(&c);
  } else {
    for (const std::string& name : stmt.columns) {
      const ColumnMeta* c = findColumn(t, name);
      if (!c) fail(207, {name});
      targets.push_back(c);
    }
  }
  std::string sql = "INSERT INTO " + t.sqlName();
  if (stmt.defaultValues) {
    sql += " DEFAULT VALUES";
  } else {
    sql += "(";
    for (size_t i = 0; i < targets.size(); ++i) {
      if (i) sql += ", ";
      sql += TableMeta::columnSql(targets[i]->colid);
    }
    sql += ") ";
    if (stmt.query) {
      TranslatedSelect q = tr.select(*stmt.query);
      if (q.columns.size() < targets.size()) fail(120);
      if (q.columns.size() > targets.size()) fail(121);
      std::string alias = tr.newAlias();
      sql += "SELECT ";
      for (size_t i = 0; i < targets.size(); ++i) {
        if (i) sql += ", ";
        Typed column;
        column.sql = alias + ".c" + std::to_string(i + 1);
        column.type = q.columns[i].type;
        sql += tr.convert(column, targets[i]->type, ConvertMode::Assign);
      }
      sql += " FROM (" + q.sql + ") AS " + alias;
    } else {
      sql += "VALUES ";
      Scope scope;
      for (size_t r = 0; r < stmt.values.size(); ++r) {
        const auto& row = stmt.values[r];
        if (row.size() > targets.size()) fail(110);
        if (row.size() < targets.size()) fail(109);
        sql += r ? ", (" : "(";
        for (size_t i = 0; i < row.size(); ++i) {
          if (i) sql += ", ";
          sql += tr.convert(tr.expr(*row[i], scope), targets[i]->type, ConvertMode::Assign);
        }
        sql += ")";
      }
    }
  }
  int64_t rows = write(sql, tr.bindings(), &t, "INSERT");
  if (rows > 0) ++session_.writeCount;
  session_.rowCount = rows;
  done(true, static_cast<uint64_t>(rows));
}

void Executor::selectInto(const tsql::Select& query) {
  EvalContext ctx = context();
  Translator tr(*session_.catalog, ctx);
  const tsql::QualifiedName& target = *query.into;
  int64_t dbid = tr.databaseOf(target);
  int64_t uid = tr.existingSchema(target, dbid);
  if (session_.catalog->findTable(dbid, uid, target.object())) fail(2714, {target.object()});
  TranslatedSelect q = tr.select(query);
  std::vector<ColumnMeta> columns;
  for (const ColumnInfo& c : q.columns) {
    if (c.name.empty()) fail(1038, {"An object or column name is missing or empty."});
    DataType type = c.type;
    if (types::isString(type.id) && type.length == 0) type.length = 1;
    columns.push_back(ColumnMeta{c.name, type, c.nullable, 0});
  }
  const int64_t rows = session_.db->atomically([&] {
    TableMeta t = session_.catalog->createTable(dbid, uid, target.object(), columns);
    return write("INSERT INTO " + t.sqlName() + " SELECT * FROM (" + q.sql + ")", tr.bindings(), &t,
                 "INSERT");
  });
  ++session_.writeCount;
  session_.rowCount = rows;
  done(true, static_cast<uint64_t>(rows));
}

// The one table an UPDATE or DELETE changes, as its SET and WHERE expressions see it.
Scope Executor::targetScope(const tsql::QualifiedName& written, const TableMeta& table,
                            const std::string& alias) {
  Source source;
  source.exposed = written.object();
  source.addColumnsOf(table, alias);
  Scope scope;
  scope.sources.push_back(std::move(source));
  return scope;
}

// An UPDATE or DELETE that touched `rows` rows: only a change counts as a write.
void Executor::finishWrite(int64_t rows) {
  if (rows > 0) ++session_.writeCount;
  session_.rowCount = rows;
  done(true, static_cast<uint64_t>(rows));
}

void Executor::run(const tsql::UpdateStmt& stmt) {
  if (!stmt.from.empty()) fail(102, {"FROM"});
  EvalContext ctx = context();
  Translator tr(*session_.catalog, ctx);
  ResolvedTable rt = tr.userTable(stmt.table);
  const TableMeta& t = rt.table;
  std::string alias = tr.newAlias();
  const Scope scope = targetScope(stmt.table, t, alias);
  std::string sql = "UPDATE " + t.sqlName() + " AS " + alias + " SET ";
  for (size_t i = 0; i < stmt.assignments.size(); ++i) {
    const ColumnMeta* c = findColumn(t, stmt.assignments[i].column);
    if (!c) fail(207, {stmt.assignments[i].column});
    if (i) sql += ", ";
    sql += TableMeta::columnSql(c->colid) + " = " +
           tr.convert(tr.expr(*stmt.assignments[i].value, scope), c->type, ConvertMode::Assign);
  }
  if (stmt.where) sql += " WHERE " + tr.expr(*stmt.where, scope).sql;
  finishWrite(write(sql, tr.bindings(), &t, "UPDATE"));
}

void Executor::run(const tsql::DeleteStmt& stmt) {
  if (!stmt.from.empty()) fail(102, {"FROM"});
  EvalContext ctx = context();
  Translator tr(*session_.catalog, ctx);
  ResolvedTable rt = tr.userTable(stmt.table);
  const TableMeta& t = rt.table;
  std::string alias = tr.newAlias();
  const Scope scope = targetScope(stmt.table, t, alias);
  std::string sql = "DELETE FROM " + t.sqlName() + " AS " + alias;
  if (stmt.where) sql += " WHERE " + tr.expr(*stmt.where, scope).sql;
  finishWrite(write(sql, tr.bindings(), &t, "DELETE"));
}

}  // namespace engine
