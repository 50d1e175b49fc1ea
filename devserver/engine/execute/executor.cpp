// Statement execution: the batch loop, errors, and the control-flow, variable and option
// statements; see executor.h. Queries and changes run in execute_data.cpp, tables and
// databases in execute_definition.cpp.

#include "engine/execute/executor.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "engine/values/sql_error.h"
#include "engine/values/types.h"
#include "engine/values/value_reader.h"
#include "sql/parser.h"

namespace engine {
namespace {

using tsql::DataType;

std::string lowerName(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

Executor::Executor(ServerState& server, SessionState& session, BatchSink& sink, bool inProc,
                   int depth)
    : server_(server), session_(session), sink_(sink), inProc_(inProc), depth_(depth) {}

void Executor::declare(const std::string& name, const DataType& type, Cell value) {
  variables_[lowerName(name)] = Variable{type, std::move(value)};
}

Translator Executor::translator() const {
  SessionSnapshot c;
  c.dbid = session_.dbid;
  c.dbName = session_.dbName;
  c.spid = session_.spid;
  c.rowCount = session_.rowCount;
  c.tranCount = session_.transaction->count();
  c.lastIdentity = session_.lastIdentity;
  c.variables = &variables_;
  c.version = &server_.version;
  return Translator(*session_.catalog, std::move(c));
}

void Executor::done(bool counted, uint64_t rows) {
  Done d;
  d.hasCount = counted && !session_.nocount;
  d.rowCount = rows;
  d.inProc = inProc_;
  sink_.done(d);
}

void Executor::runText(std::string_view text) {
  auto parsed = tsql::parseBatch(text, {server_.version.maxTypes});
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

void Executor::describeText(std::string_view text) {
  formatOnly_ = true;
  runText(text);
}

void Executor::runBatch(const tsql::Batch& batch) {
  for (const auto& stmt : batch.statements) {
    if (sink_.cancelled()) return;
    try {
      exec(*stmt);
    } catch (SqlError& e) {
      report(e);
      throw;
    }
  }
}

// Sends a failed statement's messages and its DONE, once however many EXEC levels it passes.
void Executor::report(SqlError& e) {
  if (!e.reported) {
    const bool victim = e.messages.front().number == 1205;
    if (victim) e.messages.front() = message(1205, {std::to_string(session_.spid)});
    for (Message& m : e.messages) {
      if (m.line == 0) m.line = line_;
      sink_.message(m);
    }
    // A statement's error leaves the transaction open, unless XACT_ABORT says otherwise,
    // the session was a deadlock victim, or SQLite ended the transaction itself.
    uint64_t descriptor = session_.transaction->descriptor();
    if (session_.transaction->abandon(session_.xactAbort || victim))
      sink_.transactionChanged(TransactionChange::RolledBack, descriptor);
  }
  Done d;
  d.error = true;
  d.inProc = inProc_;
  sink_.done(d);
  e.reported = true;
}

// The statements that begin a transaction under SET IMPLICIT_TRANSACTIONS ON: those that read
// or change a table (a SELECT without FROM does not).
bool Executor::beginsImplicitTransaction(const tsql::Stmt& stmt) {
  if (auto* select = std::get_if<tsql::SelectStmt>(&stmt.node)) return !select->query->from.empty();
  return std::holds_alternative<tsql::InsertStmt>(stmt.node) || std::holds_alternative<tsql::UpdateStmt>(stmt.node) ||
         std::holds_alternative<tsql::DeleteStmt>(stmt.node) ||
         std::holds_alternative<tsql::CreateTableStmt>(stmt.node) ||
         std::holds_alternative<tsql::DropTableStmt>(stmt.node) ||
         std::holds_alternative<tsql::CreateSchemaStmt>(stmt.node);
}

void Executor::exec(const tsql::Stmt& stmt) {
  line_ = stmt.line;
  if (formatOnly_) {
    auto* select = std::get_if<tsql::SelectStmt>(&stmt.node);
    if (!std::holds_alternative<tsql::DeclareStmt>(stmt.node) && !(select && !select->query->into)) return;
  }
  if (session_.implicitTransactions && session_.transaction->count() == 0 && beginsImplicitTransaction(stmt))
    startTransaction("");
  std::visit([this](const auto& node) { run(node); }, stmt.node);
}

void Executor::run(const tsql::IfStmt& stmt) {
  if (condition(*stmt.condition)) {
    if (stmt.thenStmt) exec(*stmt.thenStmt);
  } else if (stmt.elseStmt) {
    exec(*stmt.elseStmt);
  }
}

void Executor::run(const tsql::BlockStmt& stmt) {
  for (const auto& s : stmt.body) {
    if (sink_.cancelled()) return;
    exec(*s);
  }
}

void Executor::run(const tsql::DeclareStmt& stmt) {
  for (const tsql::VariableDecl& d : stmt.variables) {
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
}

void Executor::run(const tsql::BeginTranStmt& stmt) { beginTransaction(transactionName(stmt.name)); }
void Executor::run(const tsql::CommitTranStmt&) { commitTransaction(); }
void Executor::run(const tsql::RollbackTranStmt& stmt) { rollbackTransaction(transactionName(stmt.name)); }
void Executor::run(const tsql::SaveTranStmt& stmt) { saveTransaction(transactionName(stmt.name)); }

// A name as written, or the value of the variable written in its place.
std::string Executor::transactionName(const std::string& written) {
  if (written.empty() || written[0] != '@') return written;
  auto it = variables_.find(lowerName(written));
  if (it == variables_.end()) fail(137, {written});
  const Variable& v = it->second;
  return v.value.kind == Cell::Kind::Null ? std::string() : toText(v.value, v.type);
}
void Executor::run(const tsql::EmptyStmt&) {}

Cell Executor::scalar(const tsql::Expr& e, DataType* type) {
  Translator tr = translator();
  Scope scope;
  Typed t = tr.expr(e, scope);
  if (type) *type = t.type;
  Statement s(session_.db->handle(), "SELECT " + t.sql, tr.bindings());
  if (!s.step()) return Cell::null();
  return s.column(0);
}

bool Executor::condition(const tsql::Expr& e) {
  Translator tr = translator();
  Scope scope;
  Typed t = tr.expr(e, scope);
  Statement s(session_.db->handle(), "SELECT CASE WHEN " + t.sql + " THEN 1 ELSE 0 END", tr.bindings());
  return s.step() && s.column(0).i == 1;
}

int64_t Executor::write(const std::string& sql, const std::vector<Cell>& bindings,
                        const TableMeta* table, const char* verb) {
  SqliteDb& db = *session_.db;
  try {
    return db.atomically([&] {
      Statement s(db.handle(), sql, bindings);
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

void Executor::run(const tsql::ExecStringStmt& stmt) {
  DataType type;
  Cell text = scalar(*stmt.text, &type);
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

void Executor::run(const tsql::PrintStmt& stmt) {
  DataType type;
  Cell v = scalar(*stmt.value, &type);
  Message m;
  m.number = 0;
  m.severity = 0;
  m.state = 1;
  m.line = line_;
  m.text = toText(v, type);
  sink_.message(m);
  done(false);
}

void Executor::run(const tsql::SetOptionStmt& stmt) {
  for (const std::string& option : stmt.options) {
    const bool on = stmt.value == "ON";
    if (option == "NOCOUNT") session_.nocount = on;
    if (option == "IMPLICIT_TRANSACTIONS") session_.implicitTransactions = on;
    if (option == "XACT_ABORT") session_.xactAbort = on;
    if (option == "LOCK_TIMEOUT") {
      char* end = nullptr;
      long ms = std::strtol(stmt.value.c_str(), &end, 10);
      if (stmt.value.empty() || *end != '\0') fail(102, {stmt.value});
      session_.db->setLockTimeout(ms < 0 ? -1 : static_cast<int>(std::min<long>(ms, INT_MAX)));
    }
    if (option == "IDENTITY_INSERT") setIdentityInsert(stmt.table, on);
  }
  done(false);
}

void Executor::startTransaction(const std::string& name) {
  if (session_.transaction->begin(name))
    sink_.transactionChanged(TransactionChange::Began, session_.transaction->descriptor());
}

void Executor::beginTransaction(const std::string& name) {
  // Under IMPLICIT_TRANSACTIONS a BEGIN TRAN first opens the implicit transaction, so that
  // @@TRANCOUNT is 2 after it, as in SQL Server.
  if (session_.implicitTransactions && session_.transaction->count() == 0) startTransaction("");
  startTransaction(name);
  done(false);
}

void Executor::commitTransaction() {
  uint64_t descriptor = session_.transaction->descriptor();
  if (session_.transaction->commit()) sink_.transactionChanged(TransactionChange::Committed, descriptor);
  done(false);
}

void Executor::rollbackTransaction(const std::string& name) {
  uint64_t descriptor = session_.transaction->descriptor();
  if (session_.transaction->rollback(name)) sink_.transactionChanged(TransactionChange::RolledBack, descriptor);
  done(false);
}

void Executor::saveTransaction(const std::string& name) {
  session_.transaction->save(name);
  done(false);
}

void Executor::runTransactionRequest(TransactionRequest request, const std::string& name, bool beginNew) {
  try {
    switch (request) {
      case TransactionRequest::Begin: beginTransaction(name); break;
      case TransactionRequest::Commit: commitTransaction(); break;
      case TransactionRequest::Rollback: rollbackTransaction(name); break;
      case TransactionRequest::Save: saveTransaction(name); break;
    }
    if (beginNew) startTransaction("");
  } catch (SqlError& e) {
    report(e);
    throw;
  }
}

// One table per session at a time takes explicit identity values.
void Executor::setIdentityInsert(const tsql::QualifiedName& name, bool on) {
  Translator tr = translator();
  std::optional<TableMeta> found = tr.findUserTable(name);
  if (!found) fail(1088, {Translator::written(name)});
  const TableMeta& t = *found;
  if (!t.identity) fail(8106, {Translator::written(name)});
  auto& current = session_.identityInsert;
  bool isThis = current && current->first == t.dbid && current->second == t.id;
  if (!on) {
    if (isThis) current.reset();
    return;
  }
  if (current && !isThis) {
    auto other = session_.catalog->tableById(current->first, current->second);
    auto info = session_.catalog->databaseById(current->first);
    if (other) {
      fail(8107, {(info ? info->name : "") + "." + session_.catalog->schemaName(other->dbid, other->uid) + "." + other->name,
                  Translator::written(name)});
    }
  }
  current = std::make_pair(t.dbid, t.id);
}

void Executor::run(const tsql::SetVariableStmt& stmt) {
  const std::string& name = stmt.variable;
  auto it = variables_.find(lowerName(name));
  if (it == variables_.end()) fail(137, {name});
  DataType from;
  Cell v = scalar(*stmt.value, &from);
  it->second.value = convert(v, from, it->second.type, ConvertMode::Cast);
  done(false);
}

}  // namespace engine
