// INSERT: the columns it fills, the rows it adds as one SELECT, and the identity values it
// hands out, run as one SQLite statement, all or nothing.

#include "engine/execute/executor.h"
#include "engine/execute/insert_plan.h"

#include "engine/values/sql_error.h"
#include "sql/parser.h"

namespace engine {

namespace {

const ColumnMeta* identityColumn(const TableMeta& t) {
  if (!t.identity) return nullptr;
  for (const ColumnMeta& c : t.columns) {
    if (c.colid == t.identity->colid) return &c;
  }
  return nullptr;
}

// The columns the values go to: those named, or every one but the identity. Explicit
// identity values need SET IDENTITY_INSERT and a column list that names the column.
void chooseTargets(const InsertColumns& stmt, const SessionState& session, const std::string& object,
                   InsertPlan& plan) {
  const TableMeta& t = *plan.table;
  const ColumnMeta* identity = plan.identity;
  const auto& allowed = session.identityInsert;
  const bool explicitIdentity = identity && allowed && allowed->first == t.dbid && allowed->second == t.id;
  if (stmt.columns.empty()) {
    if (explicitIdentity && !stmt.defaultValues) fail(8101, {object});
    for (const ColumnMeta& c : t.columns) {
      if (&c != identity && c.type.id != tsql::TypeId::Timestamp && !stmt.defaultValues) plan.targets.push_back(&c);
    }
  } else {
    for (const std::string& name : stmt.columns) {
      const ColumnMeta* c = t.column(name);
      if (!c) fail(207, {name});
      if (c == identity && !explicitIdentity) fail(544, {t.name});
      if (c->type.id == tsql::TypeId::Timestamp) fail(273);
      plan.targets.push_back(c);
    }
  }
  bool identityGiven = false;
  for (const ColumnMeta* c : plan.targets) identityGiven = identityGiven || c == identity;
  if (explicitIdentity && !identityGiven) fail(545, {t.name});
  plan.generate = identity && !identityGiven;
}

// Columns left out take their DEFAULT; the identity column its next values.
void addDefaults(InsertPlan& plan) {
  const TableMeta& t = *plan.table;
  for (const ColumnMeta& c : t.columns) {
    if (c.type.id == tsql::TypeId::Timestamp) {
      plan.rowversion = &c;
      continue;
    }
    bool given = &c == plan.identity;
    for (const ColumnMeta* target : plan.targets) given = given || target == &c;
    if (given) continue;
    for (const ObjectMeta& d : t.constraints) {
      if (d.xtype != "D" || d.parentColumn != c.colid) continue;
      auto parsed = tsql::parseExpression(d.definition);
      if (auto* e = std::get_if<tsql::ExprPtr>(&parsed)) plan.defaults.emplace_back(&c, std::move(*e));
    }
  }
  if (plan.generate) {
    const IdentityMeta& id = *t.identity;
    plan.firstIdentity = id.current ? *id.current + id.step : id.seed;
  }
}

}  // namespace

InsertPlan planInsert(const InsertColumns& stmt, const SessionState& session, const TableMeta& t,
                      const std::string& object) {
  InsertPlan plan;
  plan.table = &t;
  plan.identity = identityColumn(t);
  chooseTargets(stmt, session, object, plan);
  addDefaults(plan);
  return plan;
}


void addDefaultValues(Translator& tr, const InsertPlan& plan, OutputList& out) {
  const Scope empty;
  for (const auto& [column, value] : plan.defaults)
    out.add(tr.assign(tr.expr(*value, empty), *column));
}

std::string identityValues(const InsertPlan& plan) {
  return std::to_string(plan.firstIdentity) + " + " + std::to_string(plan.step()) + " * (row_number() OVER () - 1)";
}

namespace {

// DEFAULT VALUES, or a VALUES list that is empty: one row of defaults.
std::string defaultsSource(Translator& tr, const InsertPlan& plan) {
  OutputList out;
  addDefaultValues(tr, plan, out);
  if (plan.generate) out.add(std::to_string(plan.firstIdentity));
  if (plan.rowversion) out.add(plan.rowversionValue());
  return "SELECT " + out.sql();
}

// INSERT ... SELECT: the query's columns converted to the targets', numbered as they come.
std::string querySource(Translator& tr, const tsql::Select& query, const InsertPlan& plan) {
  TranslatedSelect q = tr.select(query);
  if (q.columns.size() < plan.targets.size()) fail(120);
  if (q.columns.size() > plan.targets.size()) fail(121);
  std::string alias = tr.newAlias();
  OutputList out;
  for (size_t i = 0; i < plan.targets.size(); ++i) {
    Typed column;
    column.sql = alias + ".c" + std::to_string(i + 1);
    column.type = q.columns[i].type;
    out.add(tr.assign(column, *plan.targets[i]));
  }
  addDefaultValues(tr, plan, out);
  if (plan.generate) out.add(identityValues(plan));
  if (plan.rowversion) out.add(plan.rowversionValue());
  return "SELECT " + out.sql() + " FROM (" + q.sql + ") AS " + alias;
}

// INSERT ... VALUES: a SQLite VALUES list, not a UNION of SELECTs, since SQLite caps compound
// SELECTs at 500 terms.
std::string valuesSource(Translator& tr, const std::vector<std::vector<tsql::ExprPtr>>& values,
                         const InsertPlan& plan) {
  const Scope empty;
  std::string rows;
  size_t width = 0;
  for (size_t r = 0; r < values.size(); ++r) {
    const auto& row = values[r];
    if (row.size() > plan.targets.size()) fail(110);
    if (row.size() < plan.targets.size()) fail(109);
    std::vector<std::string> cells;
    for (size_t i = 0; i < row.size(); ++i)
      cells.push_back(tr.assign(tr.expr(*row[i], empty), *plan.targets[i]));
    for (const auto& [column, value] : plan.defaults)
      cells.push_back(tr.assign(tr.expr(*value, empty), *column));
    if (plan.generate) cells.push_back(std::to_string(plan.firstIdentity + plan.step() * static_cast<int64_t>(r)));
    if (plan.rowversion) cells.push_back(plan.rowversionValue());
    std::string one;
    for (const std::string& cell : cells) one += (one.empty() ? "" : ", ") + cell;
    rows += (r ? ", (" : "(") + one + ")";
    width = cells.size();
  }
  std::string source = "SELECT ";
  for (size_t i = 1; i <= width; ++i) source += (i > 1 ? ", column" : "column") + std::to_string(i) + " AS v" + std::to_string(i);
  return source + " FROM (VALUES " + rows + ")";
}

std::string rowsSource(Translator& tr, const tsql::InsertStmt& stmt, const InsertPlan& plan) {
  if (stmt.defaultValues || (!stmt.query && stmt.values.empty())) return defaultsSource(tr, plan);
  if (stmt.query) return querySource(tr, *stmt.query, plan);
  return valuesSource(tr, stmt.values, plan);
}

// After `rows` new rows: the identity counter and @@IDENTITY. Explicit values move the counter
// only forward (in the direction of the step).
void advanceIdentity(SessionState& session, const InsertPlan& plan, int64_t rows) {
  if (!plan.identity || rows <= 0) return;
  const TableMeta& t = *plan.table;
  int64_t last = 0;
  if (plan.generate) {
    last = plan.firstIdentity + plan.step() * (rows - 1);
    session.catalog->setIdentityCurrent(t, last);
  } else {
    const std::string c = TableMeta::columnSql(plan.identity->colid);
    const bool up = plan.step() > 0;
    Statement s(session.db->handle(), "SELECT " + c + ", (SELECT " + std::string(up ? "max" : "min") + "(" + c +
                                          ") FROM " + t.sqlName() + ") FROM " + t.sqlName() +
                                          " WHERE rowid = (SELECT max(rowid) FROM " + t.sqlName() + ")");
    s.step();
    last = s.column(0).i;
    int64_t extreme = s.column(1).i;
    const auto& current = t.identity->current;
    if (!current || (up ? extreme > *current : extreme < *current)) session.catalog->setIdentityCurrent(t, extreme);
  }
  session.lastIdentity = last;
}

}  // namespace

void Executor::run(const tsql::InsertStmt& stmt) {
  Translator tr = translator();
  tr.useWith(stmt.with, stmt.maxRecursion);
  ResolvedTable rt = tr.userTable(stmt.table);
  const TableMeta& t = rt.table;
  const std::string object = session_.catalog->schemaName(t.dbid, t.uid) + "." + t.name;
  const InsertPlan plan = planInsert({stmt.columns, stmt.defaultValues}, session_, t, object);
  finishWrite(insertRows(tr, plan, rowsSource(tr, stmt, plan)));
}

// The rows `source` selects (columns v1... as plan.columns() orders them) into the plan's table.
int64_t Executor::insertRows(Translator& tr, const InsertPlan& plan, const std::string& source) {
  const TableMeta& t = *plan.table;
  const std::vector<const ColumnMeta*> columns = plan.columns();
  std::string names;
  for (const ColumnMeta* c : columns) names += (names.empty() ? "" : ", ") + TableMeta::columnSql(c->colid);
  const std::string sql = columns.empty() ? "INSERT INTO " + t.sqlName() + " DEFAULT VALUES"
                                          : "INSERT INTO " + t.sqlName() + "(" + names + ") " + source;
  int64_t rows = 0;
  try {
    rows = session_.db->atomically([&] {
      session_.catalog->store(t);
      int64_t before = maxRowid(t);
      int64_t n = write(sql, tr.bindings(), &t, "INSERT");
      if (!session_.skipChecks) enforceChecks(t, "INSERT", "rowid > " + std::to_string(before));
      advanceIdentity(session_, plan, n);
      return n;
    });
  } catch (SqlError& e) {
    if (!isDuplicateKey(e)) throw;
    throw duplicateKey(t, e.messages.front().text, columns.empty() ? "" : "WITH n AS (" + source + ") ", columns,
                       tr.bindings());
  }
  return rows;
}

}  // namespace engine
