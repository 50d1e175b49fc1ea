// Statement execution; see executor.h.

#include "engine/executor.h"

#include <algorithm>

#include "engine/collation.h"
#include "engine/sql_error.h"
#include "engine/types.h"
#include "engine/value_reader.h"
#include "sql/parser.h"

namespace engine {
namespace {

using tsql::DataType;
using tsql::StmtKind;
using tsql::TypeId;

constexpr int kMaxNesting = 32;

std::string lowerName(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

const ColumnMeta* findColumn(const TableMeta& t, std::string_view name) {
  for (const ColumnMeta& c : t.columns) {
    if (compareCi(c.name, name) == 0) return &c;
  }
  return nullptr;
}

// The schema a new table goes into; the server refuses a schema that does not exist with
// 2760 rather than 208.
int64_t existingSchema(Translator& tr, const tsql::QualifiedName& target, int64_t dbid) {
  auto uid = tr.schemaOf(target, dbid);
  if (!uid) fail(2760, {target.parts[target.parts.size() - 2]});
  return *uid;
}

}  // namespace

Executor::Executor(ServerState& server, SessionState& session, BatchSink& sink, bool inProc,
                   int depth)
    : server_(server), session_(session), sink_(sink), inProc_(inProc), depth_(depth) {}

void Executor::declare(const std::string& name, const DataType& type, Cell value) {
  variables_[lowerName(name)] = Variable{type, std::move(value)};
}

EvalContext Executor::context() const {
  EvalContext c;
  c.dbid = session_.dbid;
  c.dbName = session_.dbName;
  c.spid = session_.spid;
  c.rowCount = session_.rowCount;
  c.variables = &variables_;
  return c;
}

void Executor::done(bool counted, uint64_t rows) {
  Done d;
  d.hasCount = counted && !session_.nocount;
  d.rowCount = rows;
  d.inProc = inProc_;
  sink_.done(d);
}

void Executor::runText(std::string_view text) {
  auto parsed = tsql::parseBatch(text);
  if (auto* error = std::get_if<tsql::SyntaxError>(&parsed)) {
    // The parser knows the whole text of every syntax message it raises (105, 113, 191, 1001,
    // ... besides 102 and 156); the table is only the fallback.
    Message m = message(error->number, {error->near}, error->line);
    if (!error->message.empty()) {
      m.text = error->message;
      m.severity = error->severity;
    }
    SqlError e(m);
    sink_.message(e.messages.front());
    Done d;
    d.error = true;
    d.inProc = inProc_;
    sink_.done(d);
    e.reported = true;
    throw e;
  }
  runBatch(std::get<tsql::Batch>(parsed));
}

void Executor::runBatch(const tsql::Batch& batch) {
  for (const auto& stmt : batch.statements) {
    if (sink_.cancelled()) return;
    try {
      exec(*stmt);
    } catch (SqlError& e) {
      if (!e.reported) {
        for (Message& m : e.messages) {
          if (m.line == 0) m.line = line_;
          sink_.message(m);
        }
      }
      Done d;
      d.error = true;
      d.inProc = inProc_;
      sink_.done(d);
      e.reported = true;
      throw;
    }
  }
}

void Executor::exec(const tsql::Stmt& stmt) {
  line_ = stmt.line;
  switch (stmt.kind) {
    case StmtKind::Select:
      if (stmt.select && stmt.select->into)
        selectInto(stmt);
      else
        select(stmt);
      return;
    case StmtKind::Insert: insert(stmt); return;
    case StmtKind::Update: update(stmt); return;
    case StmtKind::Delete: remove(stmt); return;
    case StmtKind::CreateTable: createTable(stmt); return;
    case StmtKind::DropTable: dropTable(stmt); return;
    case StmtKind::CreateSchema: createSchema(stmt); return;
    case StmtKind::CreateDatabase: createDatabase(stmt); return;
    case StmtKind::DropDatabase: dropDatabase(stmt); return;
    case StmtKind::Use: use(stmt); return;
    case StmtKind::If:
      if (condition(*stmt.condition)) {
        if (stmt.thenStmt) exec(*stmt.thenStmt);
      } else if (stmt.elseStmt) {
        exec(*stmt.elseStmt);
      }
      return;
    case StmtKind::Block:
      for (const auto& s : stmt.body) {
        if (sink_.cancelled()) return;
        exec(*s);
      }
      return;
    case StmtKind::Exec: execString(stmt); return;
    case StmtKind::Print: print(stmt); return;
    case StmtKind::Set: set(stmt); return;
    case StmtKind::Declare:
      for (const tsql::VariableDecl& d : stmt.declarations) {
        std::string key = lowerName(d.name);
        if (variables_.count(key)) fail(134, {d.name});
        DataType type = types::declared(d.type);
        Cell value;
        if (d.init) {
          DataType from;
          Cell v = scalar(*d.init, &from);
          value = convert(v, from, type, ConvertMode::Cast);
        }
        variables_[key] = Variable{type, value};
      }
      return;
    case StmtKind::SetVariable: setVariable(stmt); return;
    case StmtKind::BeginTran:
    case StmtKind::CommitTran:
    case StmtKind::RollbackTran: done(false); return;
    case StmtKind::Empty: return;
  }
}

Cell Executor::scalar(const tsql::Expr& e, DataType* type) {
  EvalContext ctx = context();
  Translator tr(*server_.catalog, ctx);
  Scope scope;
  Typed t = tr.expr(e, scope);
  if (type) *type = t.type;
  Statement s(server_.db->handle(), "SELECT " + t.sql);
  for (size_t i = 0; i < tr.bindings().size(); ++i)
    s.bind(static_cast<int>(i + 1), tr.bindings()[i]);
  if (!s.step()) return Cell::null();
  return s.column(0);
}

bool Executor::condition(const tsql::Expr& e) {
  EvalContext ctx = context();
  Translator tr(*server_.catalog, ctx);
  Scope scope;
  Typed t = tr.expr(e, scope);
  Statement s(server_.db->handle(), "SELECT CASE WHEN " + t.sql + " THEN 1 ELSE 0 END");
  for (size_t i = 0; i < tr.bindings().size(); ++i)
    s.bind(static_cast<int>(i + 1), tr.bindings()[i]);
  return s.step() && s.column(0).i == 1;
}

void Executor::select(const tsql::Stmt& stmt) {
  EvalContext ctx = context();
  Translator tr(*server_.catalog, ctx);
  TranslatedSelect q = tr.select(*stmt.select);
  Statement s(server_.db->handle(), q.sql);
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

int64_t Executor::write(const std::string& sql, const std::vector<Cell>& bindings,
                        const TableMeta* table, const char* verb) {
  SqliteDb& db = *server_.db;
  try {
    return db.atomically([&] {
      Statement s(db.handle(), sql);
      for (size_t i = 0; i < bindings.size(); ++i) s.bind(static_cast<int>(i + 1), bindings[i]);
      while (s.step()) {
      }
      return db.changes();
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
      auto info = server_.catalog->databaseById(table->dbid);
      std::string where =
          (info ? info->name : "") + "." + server_.catalog->schemaName(table->dbid, table->uid) + "." +
          table->name;
      SqlError named(message(515, {column, where, verb}, 0));
      named.messages.push_back(message(3621, {}, 0));
      throw named;
    }
    throw;
  }
}

void Executor::insert(const tsql::Stmt& stmt) {
  EvalContext ctx = context();
  Translator tr(*server_.catalog, ctx);
  ResolvedTable rt = tr.userTable(stmt.target);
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
    if (stmt.select) {
      TranslatedSelect q = tr.select(*stmt.select);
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

void Executor::selectInto(const tsql::Stmt& stmt) {
  EvalContext ctx = context();
  Translator tr(*server_.catalog, ctx);
  const tsql::QualifiedName& target = *stmt.select->into;
  int64_t dbid = tr.databaseOf(target);
  int64_t uid = existingSchema(tr, target, dbid);
  if (server_.catalog->findTable(dbid, uid, target.object())) fail(2714, {target.object()});
  TranslatedSelect q = tr.select(*stmt.select);
  std::vector<ColumnMeta> columns;
  for (const ColumnInfo& c : q.columns) {
    if (c.name.empty()) fail(1038, {"An object or column name is missing or empty."});
    DataType type = c.type;
    if (types::isString(type.id) && type.length == 0) type.length = 1;
    columns.push_back(ColumnMeta{c.name, type, c.nullable, 0});
  }
  const int64_t rows = server_.db->atomically([&] {
    TableMeta t = server_.catalog->createTable(dbid, uid, target.object(), columns);
    return write("INSERT INTO " + t.sqlName() + " SELECT * FROM (" + q.sql + ")", tr.bindings(), &t,
                 "INSERT");
  });
  ++session_.writeCount;
  session_.rowCount = rows;
  done(true, static_cast<uint64_t>(rows));
}

// The one table an UPDATE or DELETE changes, as its SET and WHERE expressions see it.
Scope Executor::targetScope(const tsql::Stmt& stmt, const TableMeta& table, const std::string& alias) {
  Source source;
  source.exposed = stmt.target.object();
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

void Executor::update(const tsql::Stmt& stmt) {
  if (!stmt.from.empty()) fail(102, {"FROM"});
  EvalContext ctx = context();
  Translator tr(*server_.catalog, ctx);
  ResolvedTable rt = tr.userTable(stmt.target);
  const TableMeta& t = rt.table;
  std::string alias = tr.newAlias();
  const Scope scope = targetScope(stmt, t, alias);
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

void Executor::remove(const tsql::Stmt& stmt) {
  if (!stmt.from.empty()) fail(102, {"FROM"});
  EvalContext ctx = context();
  Translator tr(*server_.catalog, ctx);
  ResolvedTable rt = tr.userTable(stmt.target);
  const TableMeta& t = rt.table;
  std::string alias = tr.newAlias();
  const Scope scope = targetScope(stmt, t, alias);
  std::string sql = "DELETE FROM " + t.sqlName() + " AS " + alias;
  if (stmt.where) sql += " WHERE " + tr.expr(*stmt.where, scope).sql;
  finishWrite(write(sql, tr.bindings(), &t, "DELETE"));
}

void Executor::createTable(const tsql::Stmt& stmt) {
  EvalContext ctx = context();
  Translator tr(*server_.catalog, ctx);
  int64_t dbid = tr.databaseOf(stmt.target);
  int64_t uid = existingSchema(tr, stmt.target, dbid);
  const std::string& name = stmt.target.object();
  if (server_.catalog->findTable(dbid, uid, name)) fail(2714, {name});
  std::vector<ColumnMeta> columns;
  for (const tsql::ColumnDef& def : stmt.columnDefs) {
    for (const ColumnMeta& c : columns) {
      if (compareCi(c.name, def.name) == 0) fail(2705, {def.name, name});
    }
    DataType type = types::declared(def.type);
    if (types::isString(type.id) || types::family(type.id) == types::Family::Binary) {
      int limit = types::maxLength(type.id);
      if (!types::isLob(type.id) && type.id != TypeId::SysName && type.length > limit) {
        fail(131, {std::to_string(type.length), def.name, std::to_string(limit)});
      }
    }
    bool nullable = def.nullable.value_or(true) && !def.primaryKey;
    columns.push_back(ColumnMeta{def.name, type, nullable, 0});
  }
  server_.db->atomically([&] { server_.catalog->createTable(dbid, uid, name, std::move(columns)); });
  ++session_.writeCount;
  done(false);
}

void Executor::dropTable(const tsql::Stmt& stmt) {
  EvalContext ctx = context();
  Translator tr(*server_.catalog, ctx);
  for (const tsql::QualifiedName& target : stmt.targets) {
    std::optional<TableMeta> t = tr.findUserTable(target);
    if (!t) {
      if (stmt.ifExists) continue;
      fail(3701, {"table", Translator::written(target)});
    }
    server_.db->atomically([&] { server_.catalog->dropTable(*t); });
    ++session_.writeCount;
  }
  done(false);
}

void Executor::createSchema(const tsql::Stmt& stmt) {
  const std::string& name = stmt.target.object();
  if (server_.catalog->findSchema(session_.dbid, name)) fail(2714, {name});
  server_.catalog->createSchema(session_.dbid, name);
  ++session_.writeCount;
  done(false);
}

void Executor::createDatabase(const tsql::Stmt& stmt) {
  const std::string& name = stmt.target.object();
  if (server_.catalog->findDatabase(name)) fail(1801, {name});
  server_.catalog->createDatabase(name);
  ++session_.writeCount;
  done(false);
}

void Executor::dropDatabase(const tsql::Stmt& stmt) {
  for (const tsql::QualifiedName& target : stmt.targets) {
    const std::string& name = target.object();
    auto info = server_.catalog->findDatabase(name);
    if (!info) {
      if (stmt.ifExists) continue;
      fail(3701, {"database", name});
    }
    if (info->dbid <= 4) fail(3708, {info->name});
    for (const SessionState* s : server_.sessions) {
      if (s->dbid == info->dbid) fail(3702, {info->name});
    }
    server_.db->atomically([&] { server_.catalog->dropDatabase(info->dbid); });
    ++session_.writeCount;
  }
  done(false);
}

void Executor::use(const tsql::Stmt& stmt) {
  const std::string& name = stmt.target.object();
  auto info = server_.catalog->findDatabase(name);
  if (!info) fail(911, {name});
  std::string old = session_.dbName;
  session_.dbid = info->dbid;
  session_.dbName = info->name;
  sink_.databaseChanged(info->name, old);
  sink_.message(message(5701, {info->name}, stmt.line));
  done(false);
}

void Executor::execString(const tsql::Stmt& stmt) {
  if (stmt.procName) fail(2812, {Translator::written(*stmt.procName)});
  DataType type;
  Cell text = scalar(*stmt.args[0], &type);
  if (depth_ + 1 > kMaxNesting) fail(217, {std::to_string(kMaxNesting)});
  std::string batch = text.kind == Cell::Kind::Null ? "" : toText(text, type);
  int64_t savedDb = session_.dbid;
  std::string savedName = session_.dbName;
  auto restore = [&] {
    if (session_.dbid == savedDb) return;
    std::string inner = session_.dbName;
    session_.dbid = savedDb;
    session_.dbName = savedName;
    sink_.databaseChanged(savedName, inner);
  };
  try {
    Executor inner(server_, session_, sink_, true, depth_ + 1);
    inner.runText(batch);
  } catch (SqlError&) {
    restore();
    throw;
  }
  restore();
  done(false);
}

void Executor::print(const tsql::Stmt& stmt) {
  DataType type;
  Cell v = scalar(*stmt.args[0], &type);
  Message m;
  m.number = 0;
  m.severity = 0;
  m.state = 1;
  m.line = stmt.line;
  m.text = toText(v, type);
  sink_.message(m);
  done(false);
}

void Executor::set(const tsql::Stmt& stmt) {
  for (const std::string& option : stmt.setOption) {
    if (option == "NOCOUNT") session_.nocount = stmt.setValue == "ON";
  }
  done(false);
}

void Executor::setVariable(const tsql::Stmt& stmt) {
  const std::string& name = stmt.declarations.at(0).name;
  auto it = variables_.find(lowerName(name));
  if (it == variables_.end()) fail(137, {name});
  DataType from;
  Cell v = scalar(*stmt.args[0], &from);
  it->second.value = convert(v, from, it->second.type, ConvertMode::Cast);
  done(false);
}

}  // namespace engine
