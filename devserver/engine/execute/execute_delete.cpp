// DELETE from one table (the rows FROM reaches when it has FROM), run as one SQLite DELETE, and TRUNCATE TABLE.

#include "engine/execute/executor.h"

#include "engine/values/sql_error.h"

namespace engine {

void Executor::run(const tsql::DeleteStmt& stmt) {
  Translator tr = translator();
  tr.useWith(stmt.with, stmt.maxRecursion);
  const WriteTarget target = writeTarget(tr, stmt.table, stmt.from);
  const TableMeta& t = target.table();
  std::string where = stmt.where ? " WHERE " + tr.expr(*stmt.where, target.scope).sql : "";
  if (!stmt.currentOf.cursor.empty()) where = " WHERE " + currentRowCondition(stmt.currentOf, target, {});
  std::string sql;
  if (target.from.empty()) {
    sql = "DELETE FROM " + t.sqlName() + " AS " + target.alias + where;
  } else {
    // With FROM: the target's rows that FROM's rows meeting WHERE reach.
    sql = "DELETE FROM " + t.sqlName() + " WHERE rowid IN (SELECT " + target.rowid + " FROM " + target.from + where + ")";
  }
  // A table without its SQLite table has no rows: nothing to delete, and no write.
  if (!t.stored) return finishWrite(0);
  const int64_t rows = write(sql, tr.bindings(), &t, "DELETE");
  changedCurrentRow(stmt.currentOf, rows, true);
  finishWrite(rows);
}

// Every row goes and the IDENTITY starts again from its seed, all inside the transaction; no
// row count, as in SQL Server. A table another table's FOREIGN KEY references stays (4712).
void Executor::run(const tsql::TruncateStmt& stmt) {
  Translator tr = translator();
  std::optional<TableMeta> found = tr.findUserTable(stmt.table);
  if (!found) {
    auto dbid = tr.databaseIfAny(stmt.table);
    auto uid = dbid ? tr.schemaOf(stmt.table, *dbid) : std::nullopt;
    if (uid && session_.catalog->findObject(*dbid, *uid, stmt.table.object())) fail(4708, {Translator::written(stmt.table)});
    fail(4701, {Translator::written(stmt.table)});
  }
  const TableMeta& t = *found;
  const std::string id = std::to_string(t.id);
  for (const ObjectMeta& key : session_.catalog->objectsOfKind(t.dbid, "F")) {
    if (key.definition == id && key.parentId != t.id) fail(4712, {t.name});
  }
  session_.db->atomically([&] {
    if (t.stored) session_.db->exec("DELETE FROM " + t.sqlName());
    noteChange(t, "TRUNCATE");
    if (t.identity && t.identity->current) {
      IdentityMeta reset = *t.identity;
      reset.current.reset();
      session_.catalog->setIdentity(t, reset);
    }
  });
  ++session_.writeCount;
  session_.rowCount = 0;
  done(false);
}

}  // namespace engine
