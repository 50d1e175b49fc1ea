// SELECT, and SELECT ... INTO a new table: the query translated once and run as one SQLite
// statement, its rows streamed to the sink as they come.

#include "engine/execute/executor.h"

#include "engine/values/sql_error.h"
#include "engine/values/types.h"
#include "engine/values/value_reader.h"

namespace engine {

void Executor::run(const tsql::SelectStmt& stmt) {
  if (assignsVariables(*stmt.query)) {
    assignVariables(*stmt.query);
    return;
  }
  if (stmt.query->into) {
    selectInto(*stmt.query);
    return;
  }
  Translator tr = translator();
  TranslatedSelect q = tr.select(*stmt.query);
  if (formatOnly()) {
    sink_.columns(q.columns);
    done(false);
    return;
  }
  Statement s(session_.db->handle(), q.sql, tr.bindings());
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

void Executor::selectInto(const tsql::Select& query) {
  Translator tr = translator();
  const tsql::QualifiedName& target = *query.into;
  int64_t dbid = tr.databaseOf(target);
  int64_t uid = tr.existingSchema(target, dbid);
  if (session_.catalog->findTable(dbid, uid, target.object())) fail(2714, {target.object()});
  TranslatedSelect q = tr.select(query);
  std::vector<ColumnMeta> columns;
  for (const ColumnInfo& c : q.columns) {
    if (c.name.empty()) fail(1038, {"An object or column name is missing or empty."});
    tsql::DataType type = c.type;
    if (types::isString(type.id) && type.length == 0) type.length = 1;
    columns.push_back(ColumnMeta{c.name, type, c.nullable, 0});
  }
  const int64_t rows = session_.db->atomically([&] {
    TableMeta t = session_.catalog->createTable(dbid, uid, target.object(), columns);
    session_.catalog->store(t);
    return write("INSERT INTO " + t.sqlName() + " SELECT * FROM (" + q.sql + ")", tr.bindings(), &t,
                 "INSERT");
  });
  ++session_.writeCount;
  session_.rowCount = rows;
  done(true, static_cast<uint64_t>(rows));
}

}  // namespace engine
