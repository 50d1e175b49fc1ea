// UPDATE of one table, joined to its FROM list's rows when it has one: the SET list converted to
// the columns' types, run as one SQLite UPDATE, all or nothing, then the table's CHECK
// constraints over the rows it changed.

#include "engine/execute/executor.h"

#include "engine/values/collation.h"
#include "engine/values/sql_error.h"

namespace engine {
namespace {

// The rows as the UPDATE would leave them, for the duplicate-key message: the new values where
// assigned, the old ones elsewhere, as a WITH clause naming them "n" (columns v1... in the
// table's order). `rows`: the FROM and WHERE (and with a FROM list, GROUP BY, so that a row FROM joins more than
// once counts once) of the rows it changes.
std::string updatedRows(const tsql::UpdateStmt& stmt, const TableMeta& t, const std::string& alias,
                        const std::vector<std::string>& assigned, const std::string& rows,
                        std::vector<const ColumnMeta*>& columns) {
  std::string with = "WITH n AS (SELECT ";
  for (const ColumnMeta& c : t.columns) {
    std::string value = alias + "." + TableMeta::columnSql(c.colid);
    for (size_t i = 0; i < stmt.assignments.size(); ++i) {
      if (compareCi(stmt.assignments[i].column, c.name) == 0) value = assigned[i];
    }
    with += (columns.empty() ? "" : ", ") + value + " AS v" + std::to_string(columns.size() + 1);
    columns.push_back(&c);
  }
  return with + rows + ") ";
}

}  // namespace

void Executor::run(const tsql::UpdateStmt& stmt) {
  Translator tr = translator();
  tr.useWith(stmt.with, stmt.maxRecursion);
  const WriteTarget target = writeTarget(tr, stmt.table, stmt.from);
  const TableMeta& t = target.table();
  std::vector<std::string> assigned;
  std::string set;
  for (size_t i = 0; i < stmt.assignments.size(); ++i) {
    const ColumnMeta* c = t.column(stmt.assignments[i].column);
    if (!c) fail(207, {stmt.assignments[i].column});
    if (t.identity && t.identity->colid == c->colid) fail(8102, {c->name});
    if (c->type.id == tsql::TypeId::Timestamp) fail(272);
    assigned.push_back(tr.assign(tr.expr(*stmt.assignments[i].value, target.scope), *c));
    set += (i ? ", " : "") + TableMeta::columnSql(c->colid) + " = " +
           (target.from.empty() ? assigned.back() : "x.v" + std::to_string(i + 1));
  }
  // A changed row takes the database's next timestamp.
  for (const ColumnMeta& c : t.columns) {
    if (c.type.id == tsql::TypeId::Timestamp)
      set += ", " + TableMeta::columnSql(c.colid) + " = tsql_rowversion(" + std::to_string(t.dbid) + ")";
  }
  std::string where = stmt.where ? tr.expr(*stmt.where, target.scope).sql : "";
  if (!stmt.currentOf.cursor.empty()) {
    std::vector<std::string> columns;
    for (const tsql::Assignment& a : stmt.assignments) columns.push_back(a.column);
    where = currentRowCondition(stmt.currentOf, target, columns);
  }
  std::string sql;
  if (target.from.empty()) {
    sql = "UPDATE " + t.sqlName() + " AS " + target.alias + " SET " + set + (where.empty() ? "" : " WHERE " + where);
  } else {
    // SQLite's UPDATE ... FROM sees no rowid of FROM's tables: a derived table of FROM's rows
    // carries the target row's rowid and the new values.
    std::string values = target.rowid + " AS r";
    for (size_t i = 0; i < assigned.size(); ++i) values += ", " + assigned[i] + " AS v" + std::to_string(i + 1);
    const std::string alias = tr.newAlias();
    sql = "UPDATE " + t.sqlName() + " AS " + alias + " SET " + set + " FROM (SELECT " + values + " FROM " +
          target.from + (where.empty() ? "" : " WHERE " + where) + ") AS x WHERE " + alias + ".rowid = x.r";
  }
  // A table without its SQLite table has no rows: nothing to change, and no write.
  if (!t.stored) return finishWrite(0);
  int64_t rows = 0;
  try {
    rows = session_.db->atomically([&] {
      int64_t n = write(sql, tr.bindings(), &t, "UPDATE");
      if (n > 0) enforceChecks(t, "UPDATE", "rowid IS NOT NULL");
      return n;
    });
  } catch (SqlError& e) {
    if (!isDuplicateKey(e)) throw;
    std::vector<const ColumnMeta*> columns;
    std::string rows = " FROM " + target.source() + (where.empty() ? "" : " WHERE " + where) +
                       (target.from.empty() ? "" : " GROUP BY " + target.rowid);
    std::string with = updatedRows(stmt, t, target.alias, assigned, rows, columns);
    throw duplicateKey(t, e.messages.front().text, with, columns, tr.bindings());
  }
  changedCurrentRow(stmt.currentOf, rows, false);
  finishWrite(rows);
}

}  // namespace engine
