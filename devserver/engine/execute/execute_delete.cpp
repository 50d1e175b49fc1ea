// DELETE from one table, run as one SQLite DELETE.

#include "engine/execute/executor.h"

namespace engine {

void Executor::run(const tsql::DeleteStmt& stmt) {
  Translator tr = translator();
  const WriteTarget target = writeTarget(tr, stmt.table, stmt.from);
  const TableMeta& t = target.table();
  std::string sql = "DELETE FROM " + t.sqlName() + " AS " + target.alias;
  if (stmt.where) sql += " WHERE " + tr.expr(*stmt.where, target.scope).sql;
  // A table without its SQLite table has no rows: nothing to delete, and no write.
  if (!t.stored) return finishWrite(0);
  finishWrite(write(sql, tr.bindings(), &t, "DELETE"));
}

}  // namespace engine
