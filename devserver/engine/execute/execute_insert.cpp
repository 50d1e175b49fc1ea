// SELECT, SELECT ... INTO, INSERT, UPDATE and DELETE: each statement translated once and run
// as one SQLite statement, a changing one all-or-nothing.

#include "engine/execute/executor.h"

#include "engine/values/collation.h"
#include "engine/values/sql_error.h"
#include "engine/values/types.h"
#include "engine/values/value_reader.h"
#include "sql/parser.h"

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
  Translator tr = translator();
  TranslatedSelect q = tr.select(*stmt.query);
  if (formatOnly_) {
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

void Executor::run(const tsql::InsertStmt& stmt) {
  Translator tr = translator();
  ResolvedTable rt = tr.userTable(stmt.table);
  const TableMeta& t = rt.table;
  const std::string object = session_.catalog->schemaName(t.dbid, t.uid) + "." + t.name;
  const ColumnMeta* identity = nullptr;
  if (t.identity) {
    for (const ColumnMeta& c : t.columns) {
      if (c.colid == t.identity->colid) identity = &c;
    }
  }
  const bool explicitIdentity = identity && session_.identityInsert &&
                                session_.identityInsert->first == t.dbid && session_.identityInsert->second == t.id;
  std::vector<const ColumnMeta*> targets;
  if (stmt.columns.empty()) {
    if (explicitIdentity && !stmt.defaultValues) fail(8101, {object});
    for (const ColumnMeta& c : t.columns) {
      if (&c != identity) targets.push_back(&c);
    }
    if (stmt.defaultValues) targets.clear();
  } else {
    for (const std::string& name : stmt.columns) {
      const ColumnMeta* c = findColumn(t, name);
      if (!c) fail(207, {name});
      if (c == identity && !explicitIdentity) fail(544, {t.name});
      targets.push_back(c);
    }
  }
  bool identityGiven = false;
  for (const ColumnMeta* c : targets) identityGiven = identityGiven || c == identity;
  if (explicitIdentity && !identityGiven) fail(545, {t.name});
  // Columns left out take their DEFAULT; the identity column its next values.
  std::vector<std::pair<const ColumnMeta*, tsql::ExprPtr>> defaults;
  for (const ColumnMeta& c : t.columns) {
    bool given = false;
    for (const ColumnMeta* target : targets) given = given || target == &c;
    if (given || &c == identity) continue;
    for (const ObjectMeta& d : t.constraints) {
      if (d.xtype != "D" || d.parentColumn != c.colid) continue;
      auto parsed = tsql::parseExpression(d.definition);
      if (auto* e = std::get_if<tsql::ExprPtr>(&parsed)) defaults.emplace_back(&c, std::move(*e));
    }
  }
  const bool generate = identity && !identityGiven;
  const int64_t firstIdentity =
      generate ? (t.identity->current ? *t.identity->current + t.identity->step : t.identity->seed) : 0;

  std::vector<const ColumnMeta*> columns = targets;
  for (const auto& d : defaults) columns.push_back(d.first);
  if (generate) columns.push_back(identity);
  std::string names;
  for (size_t i = 0; i < columns.size(); ++i) names += (i ? ", " : "") + TableMeta::columnSql(columns[i]->colid);
  Scope empty;
  // Appends one output column named v<n>, n counting from 1.
  auto addColumn = [](std::string& row, size_t& n, const std::string& sql) {
    if (n++) row += ", ";
    row += sql + " AS v" + std::to_string(n);
  };
  auto defaultValues = [&](std::string& row, size_t& n) {
    for (const auto& [column, value] : defaults)
      addColumn(row, n, tr.convert(tr.expr(*value, empty), column->type, ConvertMode::Assign));
  };
  // The rows as one SELECT naming its columns v1, v2, ... in the order of `columns`.
  std::string source;
  if (stmt.defaultValues || (!stmt.query && stmt.values.empty())) {
    source = "SELECT ";
    size_t n = 0;
    defaultValues(source, n);
    if (generate) addColumn(source, n, std::to_string(firstIdentity));
  } else if (stmt.query) {
    TranslatedSelect q = tr.select(*stmt.query);
    if (q.columns.size() < targets.size()) fail(120);
    if (q.columns.size() > targets.size()) fail(121);
    std::string alias = tr.newAlias();
    source = "SELECT ";
    size_t n = 0;
    for (size_t i = 0; i < targets.size(); ++i) {
      Typed column;
      column.sql = alias + ".c" + std::to_string(i + 1);
      column.type = q.columns[i].type;
      addColumn(source, n, tr.convert(column, targets[i]->type, ConvertMode::Assign));
    }
    defaultValues(source, n);
    if (generate) {
      addColumn(source, n, std::to_string(firstIdentity) + " + " + std::to_string(t.identity->step) +
                               " * (row_number() OVER () - 1)");
    }
    source += " FROM (" + q.sql + ") AS " + alias;
  } else {
    // VALUES, not a UNION of SELECTs: SQLite caps compound SELECTs at 500 terms.
    std::string rowsSql;
    size_t width = 0;
    for (size_t r = 0; r < stmt.values.size(); ++r) {
      const auto& row = stmt.values[r];
      if (row.size() > targets.size()) fail(110);
      if (row.size() < targets.size()) fail(109);
      std::string one;
      size_t n = 0;
      for (size_t i = 0; i < row.size(); ++i)
        one += (n++ ? ", " : "") + tr.convert(tr.expr(*row[i], empty), targets[i]->type, ConvertMode::Assign);
      for (const auto& [column, value] : defaults)
        one += (n++ ? ", " : "") + tr.convert(tr.expr(*value, empty), column->type, ConvertMode::Assign);
      if (generate) one += (n++ ? ", " : "") + std::to_string(firstIdentity + t.identity->step * static_cast<int64_t>(r));
      rowsSql += (r ? ", (" : "(") + one + ")";
      width = n;
    }
    source = "SELECT ";
    for (size_t i = 1; i <= width; ++i) source += (i > 1 ? ", column" : "column") + std::to_string(i) + " AS v" + std::to_string(i);
    source += " FROM (VALUES " + rowsSql + ")";
  }
  std::string sql = columns.empty() ? "INSERT INTO " + t.sqlName() + " DEFAULT VALUES"
                                    : "INSERT INTO " + t.sqlName() + "(" + names + ") " + source;
  int64_t rows = 0;
  try {
    rows = session_.db->atomically([&] {
      session_.catalog->store(t);
      int64_t before = maxRowid(t);
      int64_t n = write(sql, tr.bindings(), &t, "INSERT");
      enforceChecks(t, "INSERT", "rowid > " + std::to_string(before));
      if (identity && n > 0) {
        int64_t last = 0;
        if (generate) {
          last = firstIdentity + t.identity->step * (n - 1);
          session_.catalog->setIdentityCurrent(t, last);
        } else {
          // Explicit values move the counter only forward (in the direction of the step).
          const std::string c = TableMeta::columnSql(identity->colid);
          Statement s(session_.db->handle(), "SELECT " + c + ", (SELECT " + std::string(t.identity->step > 0 ? "max" : "min") +
                                                "(" + c + ") FROM " + t.sqlName() + ") FROM " + t.sqlName() +
                                                " WHERE rowid = (SELECT max(rowid) FROM " + t.sqlName() + ")");
          s.step();
          last = s.column(0).i;
          int64_t extreme = s.column(1).i;
          if (!t.identity->current || (t.identity->step > 0 ? extreme > *t.identity->current : extreme < *t.identity->current))
            session_.catalog->setIdentityCurrent(t, extreme);
        }
        session_.lastIdentity = last;
      }
      return n;
    });
  } catch (SqlError& e) {
    if (e.messages.front().number != 2627 || e.messages.front().text.find("constraint failed") == std::string::npos)
      throw;
    throw duplicateKey(t, e.messages.front().text, columns.empty() ? "" : "WITH n AS (" + source + ") ", columns,
                       tr.bindings());
  }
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
    DataType type = c.type;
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
  Translator tr = translator();
  ResolvedTable rt = tr.userTable(stmt.table);
  const TableMeta& t = rt.table;
  std::string alias = tr.newAlias();
  const Scope scope = targetScope(stmt.table, t, alias);
  std::string sql = "UPDATE " + t.sqlName() + " AS " + alias + " SET ";
  std::vector<std::string> assigned;
  for (size_t i = 0; i < stmt.assignments.size(); ++i) {
    const ColumnMeta* c = findColumn(t, stmt.assignments[i].column);
    if (!c) fail(207, {stmt.assignments[i].column});
    if (t.identity && t.identity->colid == c->colid) fail(8102, {c->name});
    if (i) sql += ", ";
    assigned.push_back(tr.convert(tr.expr(*stmt.assignments[i].value, scope), c->type, ConvertMode::Assign));
    sql += TableMeta::columnSql(c->colid) + " = " + assigned.back();
  }
  std::string where = stmt.where ? tr.expr(*stmt.where, scope).sql : "";
  if (!where.empty()) sql += " WHERE " + where;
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
    if (e.messages.front().number != 2627 || e.messages.front().text.find("constraint failed") == std::string::npos)
      throw;
    // The rows as they would be: the new values where assigned, the old ones elsewhere.
    std::string with = "WITH n AS (SELECT ";
    std::vector<const ColumnMeta*> columns;
    for (const ColumnMeta& c : t.columns) {
      std::string value = alias + "." + TableMeta::columnSql(c.colid);
      for (size_t i = 0; i < stmt.assignments.size(); ++i) {
        if (compareCi(stmt.assignments[i].column, c.name) == 0) value = assigned[i];
      }
      with += (columns.empty() ? "" : ", ") + value + " AS v" + std::to_string(columns.size() + 1);
      columns.push_back(&c);
    }
    with += " FROM " + t.sqlName() + " AS " + alias + (where.empty() ? "" : " WHERE " + where) + ") ";
    throw duplicateKey(t, e.messages.front().text, with, columns, tr.bindings());
  }
  finishWrite(rows);
}

void Executor::run(const tsql::DeleteStmt& stmt) {
  if (!stmt.from.empty()) fail(102, {"FROM"});
  Translator tr = translator();
  ResolvedTable rt = tr.userTable(stmt.table);
  const TableMeta& t = rt.table;
  std::string alias = tr.newAlias();
  const Scope scope = targetScope(stmt.table, t, alias);
  std::string sql = "DELETE FROM " + t.sqlName() + " AS " + alias;
  if (stmt.where) sql += " WHERE " + tr.expr(*stmt.where, scope).sql;
  if (!t.stored) return finishWrite(0);
  finishWrite(write(sql, tr.bindings(), &t, "DELETE"));
}

}  // namespace engine
