// MERGE: which WHEN clause takes each target row is settled first, against the rows as they
// stood, into a table of the connection's own (target rowid, clause); then the inserts of
// source rows that matched nothing, then each clause's DELETE and UPDATE of its rows. All of it
// is one statement: it changes everything or nothing.

#include "engine/execute/executor.h"

#include "engine/execute/insert_plan.h"
#include "engine/values/sql_error.h"

namespace engine {
namespace {

using When = tsql::MergeAction::When;
using Kind = tsql::MergeAction::Kind;

// Target rows by the clause that takes them; rid is the target's rowid.
constexpr const char* kDecisions = "temp.merge_rows";

std::string rowsOf(size_t clause) {
  return "rowid IN (SELECT rid FROM " + std::string(kDecisions) + " WHERE clause = " + std::to_string(clause) + ")";
}

Scope joined(const Scope& a, const Scope& b) {
  Scope both = a;
  both.sources.insert(both.sources.end(), b.sources.begin(), b.sources.end());
  return both;
}

}  // namespace

void Executor::run(const tsql::MergeStmt& stmt) {
  Translator tr = translator();
  tr.useWith(stmt.with, stmt.maxRecursion);
  ResolvedTable rt = tr.userTable(stmt.target);
  const TableMeta& t = rt.table;
  const std::string object = session_.catalog->schemaName(t.dbid, t.uid) + "." + t.name;
  const std::string target = tr.newAlias();
  const tsql::QualifiedName exposed{{stmt.alias.empty() ? stmt.target.object() : stmt.alias}};
  const Scope targetOnly = targetScope(exposed, t, target);
  Scope sourceOnly;
  std::string source;
  tr.tableSource(*stmt.source, sourceOnly, source);
  // After JOIN a join of several tables needs its parentheses; a single one must not have them,
  // or its name would not be seen outside.
  const std::string joinedSource =
      stmt.source->kind == tsql::TableRef::Kind::Join ? "(" + source + ")" : source;
  const Scope both = joined(targetOnly, sourceOnly);
  const std::string on = tr.expr(*stmt.on, both).sql;

  // Each clause's condition and changes, translated before anything runs.
  struct Clause {
    const tsql::MergeAction* action;
    std::string condition;
    std::string set;      // UPDATE: "cN = value, ..."
    std::string inserted; // INSERT: the SELECT of the new rows
    InsertPlan plan;
  };
  std::vector<Clause> clauses;
  bool matches = false;
  for (const tsql::MergeAction& action : stmt.actions) {
    Clause c{&action, {}, {}, {}, {}};
    const Scope& scope = action.when == When::Matched              ? both
                         : action.when == When::NotMatchedBySource ? targetOnly
                                                                   : sourceOnly;
    if (action.condition) c.condition = tr.expr(*action.condition, scope).sql;
    matches = matches || action.when == When::Matched;
    if (action.kind == Kind::Update) {
      for (const tsql::Assignment& a : action.assignments) {
        const ColumnMeta* column = t.column(a.column);
        if (!column) fail(207, {a.column});
        if (t.identity && t.identity->colid == column->colid) fail(8102, {column->name});
        c.set += (c.set.empty() ? "" : ", ") + TableMeta::columnSql(column->colid) + " = " +
                 tr.assign(tr.expr(*a.value, scope), *column);
      }
    } else if (action.kind == Kind::Insert) {
      c.plan = planInsert({action.columns, action.defaultValues}, session_, t, object);
      if (!action.defaultValues && action.values.size() > c.plan.targets.size()) fail(110);
      if (!action.defaultValues && action.values.size() < c.plan.targets.size()) fail(109);
      OutputList out;
      for (size_t i = 0; i < action.values.size(); ++i)
        out.add(tr.assign(tr.expr(*action.values[i], scope), *c.plan.targets[i]));
      addDefaultValues(tr, c.plan, out);
      if (c.plan.generate) out.add(identityValues(c.plan));
      const std::string other = tr.newAlias();
      const std::string unmatched = tr.expr(*stmt.on, joined(targetScope(exposed, t, other), sourceOnly)).sql;
      c.inserted = "SELECT " + out.sql() + " FROM " + source + " WHERE NOT EXISTS (SELECT 1 FROM " + t.sourceSql() +
                   " AS " + other + " WHERE " + unmatched + ")" +
                   (c.condition.empty() ? "" : " AND (" + c.condition + ")");
    }
    clauses.push_back(std::move(c));
  }

  SqliteDb& db = *session_.db;
  const std::string table = t.sqlName() + " AS " + target;
  auto run = [&](const std::string& sql) {
    Statement s(db.handle(), sql, tr.bindings());
    while (s.step()) {
    }
  };
  const int64_t rows = db.atomically([&] {
    int64_t changed = 0;
    if (t.stored) {
      db.exec(std::string("CREATE TEMP TABLE IF NOT EXISTS ") + kDecisions + " (rid INTEGER PRIMARY KEY, clause INTEGER)");
      db.exec(std::string("DELETE FROM ") + kDecisions);
      if (matches) {
        Statement twice(db.handle(), "SELECT 1 FROM " + table + " JOIN " + joinedSource + " ON " + on + " GROUP BY " +
                                         target + ".rowid HAVING count(*) > 1 LIMIT 1",
                        tr.bindings());
        if (twice.step()) fail(8672);
      }
      for (size_t i = 0; i < clauses.size(); ++i) {
        const Clause& c = clauses[i];
        const std::string where = c.condition.empty() ? "" : " WHERE " + c.condition;
        const std::string decide = std::string("INSERT OR IGNORE INTO ") + kDecisions + " (rid, clause) SELECT " +
                                   target + ".rowid, " + std::to_string(i) + " FROM " + table;
        if (c.action->when == When::Matched) {
          run(decide + " JOIN " + joinedSource + " ON " + on + where);
        } else if (c.action->when == When::NotMatchedBySource) {
          run(decide + " WHERE NOT EXISTS (SELECT 1 FROM " + source + " WHERE " + on + ")" +
              (c.condition.empty() ? "" : " AND (" + c.condition + ")"));
        }
      }
    }
    for (const Clause& c : clauses) {
      if (c.action->kind == Kind::Insert) changed += insertRows(tr, c.plan, c.inserted);
    }
    if (!t.stored) return changed;
    for (size_t i = 0; i < clauses.size(); ++i) {
      if (clauses[i].action->kind == Kind::Delete)
        changed += write("DELETE FROM " + table + " WHERE " + target + "." + rowsOf(i), tr.bindings(), &t, "DELETE");
    }
    for (size_t i = 0; i < clauses.size(); ++i) {
      const Clause& c = clauses[i];
      if (c.action->kind != Kind::Update) continue;
      std::string sql = "UPDATE " + table + " SET " + c.set;
      if (c.action->when == When::Matched) sql += " FROM " + source;
      sql += " WHERE " + target + "." + rowsOf(i);
      if (c.action->when == When::Matched) sql += " AND (" + on + ")";
      int64_t n = 0;
      try {
        n = write(sql, tr.bindings(), &t, "UPDATE");
      } catch (SqlError& e) {
        if (!isDuplicateKey(e)) throw;
        throw duplicateKey(t, e.messages.front().text, "", {}, {});
      }
      if (n > 0) enforceChecks(t, "UPDATE", rowsOf(i));
      changed += n;
    }
    return changed;
  });
  finishWrite(rows);
}

}  // namespace engine
