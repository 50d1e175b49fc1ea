// What the statements that change a table share: the target of an UPDATE or DELETE, running
// the change all or nothing, CHECK constraints, and SQL Server's messages for a NULL in a NOT
// NULL column (515) and a duplicate key (2627, 2601).

#include "engine/execute/executor.h"

#include <cstdlib>

#include "engine/values/collation.h"
#include "engine/values/sql_error.h"
#include "engine/values/types.h"
#include "sql/parser.h"

namespace engine {

// The one table a statement changes, as its SET, WHERE and CHECK expressions see it.
Scope Executor::targetScope(const tsql::QualifiedName& written, const TableMeta& table,
                            const std::string& alias) {
  Source source;
  source.exposed = written.object();
  source.addColumnsOf(table, alias);
  Scope scope;
  scope.sources.push_back(std::move(source));
  return scope;
}

// With a FROM list the target is the one item of it the statement names, by alias or by the
// table's name where it has none, else the one reference FROM makes to the table (8154 when two
// qualify); a table FROM does not hold joins it, all its rows with every row of FROM.
Executor::WriteTarget Executor::writeTarget(Translator& tr, const tsql::QualifiedName& name,
                                            const std::vector<tsql::TableRefPtr>& from) {
  if (from.empty()) {
    WriteTarget target{tr.userTable(name), tr.newAlias(), {}, {}, {}};
    target.scope = targetScope(name, target.table(), target.alias);
    return target;
  }
  Scope scope;
  std::string sql;
  for (const tsql::TableRefPtr& ref : from) {
    if (!sql.empty()) sql += ", ";
    tr.tableSource(*ref, scope, sql);
  }
  const Source* named = nullptr;
  for (const Source& s : scope.sources) {
    if (compareCi(s.exposed, name.object()) != 0) continue;
    if (named) fail(8154, {name.object()});
    named = &s;
  }
  // A table FROM holds once, under an alias, is the target too.
  if (!named) {
    std::optional<TableMeta> table = tr.findUserTable(name);
    for (const Source& s : scope.sources) {
      if (!table || !s.table || s.table->id != table->id || s.table->dbid != table->dbid) continue;
      if (named) fail(8154, {name.object()});
      named = &s;
    }
  }
  if (named && named->table) {
    WriteTarget target{{*named->table, Translator::written(name)}, {}, std::move(scope), sql, named->rowid};
    const std::string& column = named->columns.front().sql;
    target.alias = column.substr(0, column.find('.'));
    return target;
  }
  // A view, derived table or CTE the statement names is not a table it can change.
  WriteTarget target{tr.userTable(name), tr.newAlias(), std::move(scope), {}, {}};
  Scope own = targetScope(name, target.table(), target.alias);
  target.scope.sources.push_back(std::move(own.sources.front()));
  target.from = sql + ", " + target.table().sqlName() + " AS " + target.alias;
  target.rowid = target.alias + ".rowid";
  return target;
}

std::string Executor::currentRowCondition(const tsql::CurrentOf& currentOf, const WriteTarget& target,
                                          const std::vector<std::string>& assigned) {
  int error = 16916;
  std::optional<CursorPosition> at = cursorPosition(currentOf, error);
  if (!at) fail(error, {currentOf.cursor});
  if (at->readOnly) fail(16929);
  const std::string table = target.table().sqlName();
  for (size_t i = 0; i < at->tables.size() && i < at->keys.size(); ++i) {
    if (at->tables[i] != table) continue;
    if (at->keys[i] == 0) fail(16930);
    for (const std::string& column : assigned) {
      bool listed = at->updatable.empty();
      for (const std::string& u : at->updatable) listed = listed || compareCi(u, column) == 0;
      if (!listed) fail(16932);
    }
    return target.alias + ".rowid = " + std::to_string(at->keys[i]);
  }
  fail(16933);
}

void Executor::changedCurrentRow(const tsql::CurrentOf& currentOf, int64_t rows, bool deleted) {
  if (rows > 0) cursorRowChanged(currentOf, deleted);
}

int64_t Executor::write(const std::string& sql, const std::vector<Cell>& bindings,
                        const TableMeta* table, const char* verb) {
  SqliteDb& db = *session_.db;
  try {
    return db.atomically([&] {
      Statement s(db.handle(), sql, bindings);
      while (s.step()) {
      }
      const int64_t changed = db.changes();
      if (table && changed > 0) noteChange(*table, verb);
      return changed;
    });
  } catch (SqlError& e) {
    if (e.messages.front().number == 515 && table) {
      // SQLite names the column "t17.c3"; the client knows it by its own name.
      const std::string& text = e.messages.front().text;
      size_t dot = text.rfind(".c");
      std::string column = "?";
      if (dot != std::string::npos) {
        int colid = std::atoi(text.c_str() + dot + 2);
        for (const ColumnMeta& c : table->columns) {
          if (c.colid == colid) column = c.name;
        }
      }
      auto info = session_.catalog->databaseById(table->dbid);
      std::string where =
          (info ? info->name : "") + "." + session_.catalog->schemaName(table->dbid, table->uid) + "." +
          table->name;
      SqlError named(message(515, {column, where, verb}, 0));
      named.messages.push_back(message(3621, {}, 0));
      throw named;
    }
    throw;
  }
}

// A change that touched `rows` rows: only a change counts as a write.
void Executor::finishWrite(int64_t rows) {
  if (rows > 0) ++session_.writeCount;
  session_.rowCount = rows;
  done(true, static_cast<uint64_t>(rows));
}

int64_t Executor::maxRowid(const TableMeta& t) {
  Statement s(session_.db->handle(), "SELECT coalesce(max(rowid), 0) FROM " + t.sqlName());
  s.step();
  return s.column(0).i;
}

// 547 for the first CHECK constraint that a row matching `rows` (SQL over the table's rowid)
// breaks; a condition that is NULL passes, as in SQL Server.
void Executor::enforceChecks(const TableMeta& t, const char* verb, const std::string& rows) {
  for (const ObjectMeta& c : t.constraints) {
    if (c.xtype != "C") continue;
    auto parsed = tsql::parseExpression(c.definition);
    auto* e = std::get_if<tsql::ExprPtr>(&parsed);
    if (!e) continue;
    Translator tr = translator();
    std::string alias = tr.newAlias();
    Scope scope = targetScope(tsql::QualifiedName{{t.name}}, t, alias);
    std::string condition = tr.expr(**e, scope).sql;
    Statement s(session_.db->handle(), "SELECT 1 FROM " + t.sqlName() + " AS " + alias + " WHERE " + alias + "." + rows +
                                          " AND NOT (" + condition + ") LIMIT 1");
    for (size_t i = 0; i < tr.bindings().size(); ++i) s.bind(static_cast<int>(i + 1), tr.bindings()[i]);
    if (!s.step()) continue;
    std::string column;
    for (const ColumnMeta& col : t.columns) {
      if (col.colid == c.parentColumn) column = ", column '" + col.name + "'";
    }
    auto info = session_.catalog->databaseById(t.dbid);
    SqlError error(message(547, {verb, "CHECK", c.name, info ? info->name : "",
                                 session_.catalog->schemaName(t.dbid, t.uid) + "." + t.name, column},
                           0));
    error.messages.push_back(message(3621, {}, 0));
    throw error;
  }
}

// SQLite's UNIQUE failure, which duplicateKey turns into SQL Server's message.
bool Executor::isDuplicateKey(const SqlError& e) {
  const Message& m = e.messages.front();
  return m.number == 2627 && m.text.find("constraint failed") != std::string::npos;
}

// SQL Server's 2627 or 2601 for the key SQLite names ("UNIQUE constraint failed: t17.c1,
// t17.c2"), with the first duplicate value: rows of `with` (a WITH clause naming the new rows
// "n", columns v1... in the order of `columns`) that meet a stored row or each other.
SqlError Executor::duplicateKey(const TableMeta& t, const std::string& sqliteText, const std::string& with,
                                const std::vector<const ColumnMeta*>& columns, const std::vector<Cell>& bindings) {
  std::vector<int> colids;
  for (size_t pos = sqliteText.find(".c"); pos != std::string::npos; pos = sqliteText.find(".c", pos + 2))
    colids.push_back(std::atoi(sqliteText.c_str() + pos + 2));
  const KeyMeta* key = nullptr;
  for (const KeyMeta& k : t.keys) {
    if (k.unique() && k.colids == colids) key = &k;
  }
  const std::string object = session_.catalog->schemaName(t.dbid, t.uid) + "." + t.name;
  std::string value = "(?)";
  if (key && !with.empty()) {
    std::string select, match, group;
    bool all = true;
    for (int colid : key->colids) {
      size_t v = columns.size();
      for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i]->colid == colid) v = i;
      }
      if (v == columns.size()) {
        all = false;
        break;
      }
      std::string name = "n.v" + std::to_string(v + 1);
      select += (select.empty() ? "" : ", ") + name;
      match += std::string(match.empty() ? "" : " AND ") + "o." + TableMeta::columnSql(colid) + " = " + name;
    }
    if (all) {
      // As before the statement: a table it stored is gone again with the rollback.
      Statement s(session_.db->handle(), with + "SELECT " + select + " FROM n WHERE EXISTS (SELECT 1 FROM " + t.sourceSql() +
                                            " AS o WHERE " + match + ") UNION ALL SELECT * FROM (SELECT " + select +
                                            " FROM n GROUP BY " + select + " HAVING count(*) > 1) LIMIT 1");
      for (size_t i = 0; i < bindings.size(); ++i) s.bind(static_cast<int>(i + 1), bindings[i]);
      if (s.step()) {
        value = "(";
        for (size_t i = 0; i < key->colids.size(); ++i) {
          Cell c = s.column(static_cast<int>(i));
          value += (i ? ", " : "") + (c.kind == Cell::Kind::Null ? std::string("<NULL>")
                                      : c.kind == Cell::Kind::Int ? std::to_string(c.i)
                                      : c.kind == Cell::Kind::Real ? toText(c, types::make(tsql::TypeId::Float))
                                                                   : c.s);
        }
        value += ")";
      }
    }
  }
  Message m;
  if (!key || key->kind == KeyMeta::Kind::UniqueIndex) {
    m = message(2601, {object, key ? key->name : "?", value}, 0);
  } else {
    m = message(2627, {key->kind == KeyMeta::Kind::PrimaryKey ? "PRIMARY KEY" : "UNIQUE KEY", key->name, object, value}, 0);
  }
  SqlError error(m);
  error.messages.push_back(message(3621, {}, 0));
  return error;
}

}  // namespace engine
