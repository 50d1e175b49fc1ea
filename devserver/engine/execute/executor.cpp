// Statement execution: the batch loop, how a failed statement is reported, and what every
// statement uses (its translator, scalar values, DONE); see executor.h. Each kind of
// statement runs in its execute_<kind>.cpp.

#include "engine/execute/executor.h"

#include <algorithm>

#include "engine/values/sql_error.h"
#include "engine/values/types.h"
#include "engine/values/value_reader.h"
#include "sql/parser.h"

namespace engine {
using tsql::DataType;

namespace {

// Whether a statement sets @@ERROR to 0 when it completes. One that holds others (a block, IF,
// WHILE, TRY) leaves what the last of them left, EXEC what the last statement of its procedure
// or batch left; a label, or a DECLARE without a value, runs nothing. IF and WHILE clear it
// after their condition.
bool clearsError(const tsql::Stmt& stmt) {
  if (const auto* declare = stmt.as<tsql::DeclareStmt>()) {
    return std::any_of(declare->variables.begin(), declare->variables.end(),
                       [](const tsql::VariableDecl& v) { return v.init != nullptr; });
  }
  return !std::holds_alternative<tsql::BlockStmt>(stmt.node) && !std::holds_alternative<tsql::IfStmt>(stmt.node) &&
         !std::holds_alternative<tsql::WhileStmt>(stmt.node) &&
         !std::holds_alternative<tsql::TryCatchStmt>(stmt.node) &&
         !std::holds_alternative<tsql::ExecProcStmt>(stmt.node) &&
         !std::holds_alternative<tsql::ExecStringStmt>(stmt.node) &&
         !std::holds_alternative<tsql::LabelStmt>(stmt.node) && !std::holds_alternative<tsql::EmptyStmt>(stmt.node);
}

// @@ERROR after a failed statement: its error's number, not that of the notes that follow it
// ("The statement has been terminated.").
int errorNumber(const SqlError& e) {
  for (const Message& m : e.messages) {
    if (m.severity > 10) return m.number;
  }
  return e.messages.front().number;
}

}  // namespace

Executor::Executor(ServerState& server, SessionState& session, BatchSink& sink, bool inProc,
                   int depth)
    : server_(server), session_(session), sink_(sink), inProc_(inProc), depth_(depth) {
  if (!session_.transaction->keepAcrossRollback) {
    SessionState* state = &session_;
    session_.transaction->keepAcrossRollback = [state] { return keepTableVariables(*state); };
  }
}

Translator Executor::translator() const {
  SessionSnapshot c;
  c.dbid = session_.dbid;
  c.dbName = session_.dbName;
  c.spid = session_.spid;
  c.rowCount = session_.rowCount;
  c.lastError = session_.lastError;
  c.tranCount = session_.transaction->count();
  c.dateFirst = session_.options.dateFirst;
  c.textSize = session_.options.textSize;
  c.lockTimeout = session_.db->lockTimeout();
  c.quotedIdentifier = session_.options.quotedIdentifier;
  c.ansiWarnings = session_.options.ansiWarnings;
  c.nocount = session_.options.nocount;
  c.implicitTransactions = session_.options.implicitTransactions;
  c.xactAbort = session_.options.xactAbort;
  c.lastIdentity = session_.lastIdentity;
  c.fetchStatus = session_.fetchStatus;
  c.cursorRows = session_.cursorRows;
  c.cursorStatus = [this](bool global, const std::string& name) { return cursorStatus(global, name); };
  c.variables = &variables_;
  c.version = &server_.version;
  c.caught = caught_ ? &*caught_ : nullptr;
  c.stopRequested = [this] { return sink_.attentionArrived(); };
  c.client = &session_.client;
  c.liveSessions = [this] {
    std::lock_guard lock(server_.mutex);
    std::vector<LiveSession> all;
    for (const SessionState* s : server_.sessions) all.push_back(s->published);
    return all;
  };
  return Translator(*session_.catalog, std::move(c));
}

Executor Executor::nested() {
  Executor inner(server_, session_, sink_, true, depth_ + 1);
  inner.catching_ = catching_ > 0 ? 1 : 0;
  inner.caught_ = caught_;
  return inner;
}

void Executor::done(bool counted, uint64_t rows) {
  if (takeNullEliminated()) sink_.message(message(8153, {}, line_));
  Done d;
  d.hasCount = counted && !session_.options.nocount;
  d.rowCount = rows;
  d.inProc = inProc_;
  d.quiet = inProc_ && session_.options.nocount;
  sink_.done(d);
}

void Executor::runText(std::string_view text) {
  tsql::ParseOptions options;
  options.maxTypes = server_.version.maxTypes;
  options.memoryBytes = server_.limits.statementMemoryBytes;
  options.stopRequested = [this] { return sink_.attentionArrived(); };
  options.quotedIdentifier = session_.options.quotedIdentifier;
  options.fixedQuotedIdentifier = !procedureName_.empty();
  auto parsed = tsql::parseBatch(text, options);
  if (auto* error = std::get_if<tsql::SyntaxError>(&parsed)) {
    // The parser knows the whole text of every syntax message it raises (105, 113, 191, 1001,
    // ... besides 102 and 156); the table is only the fallback.
    Message m = message(error->number, {error->near}, error->line);
    if (!error->message.empty()) {
      m.text = error->message;
      m.severity = error->severity;
    }
    session_.lastError = m.number;
    SqlError e(m);
    // A compile error of an inner batch (EXEC, a procedure) goes to the caller's CATCH.
    if (catching_ > 0) throw e;
    e.messages.front().procName = procedureName_;
    sink_.message(e.messages.front());
    Done d;
    d.error = true;
    d.inProc = inProc_;
    sink_.done(d);
    e.reported = true;
    throw e;
  }
  try {
    runBatch(std::get<tsql::Batch>(parsed));
  } catch (...) {
    dropTableVariables();
    dropLocalCursors();
    throw;
  }
  dropTableVariables();
  dropLocalCursors();
}

void Executor::describeText(std::string_view text) {
  formatOnly_ = true;
  runText(text);
}

// A GOTO leaves every statement around it; the batch then runs on from its label, which the
// parser made sure it has.
void Executor::runBatch(const tsql::Batch& batch) {
  runStatements(batch.statements);
  while (flow_ == Flow::Goto && !sink_.cancelled()) {
    flow_ = Flow::Next;
    resumeAt(batch.statements, gotoLabel_);
  }
}

void Executor::runStatements(const std::vector<tsql::StmtPtr>& statements, size_t from) {
  for (size_t i = from; i < statements.size(); ++i) {
    if (sink_.cancelled() || flow_ != Flow::Next) return;
    runOne(*statements[i]);
  }
}

void Executor::runOne(const tsql::Stmt& stmt) {
  try {
    exec(stmt);
    if (clearsError(stmt)) session_.lastError = 0;
  } catch (SqlError& e) {
    session_.lastError = errorNumber(e);
    takeNullEliminated();  // the failed statement's warning goes with it
    // Errors of class 11 to 19 go to the CATCH of an enclosing TRY, this level's or a caller's.
    const int severity = e.messages.front().severity;
    locate(e);
    if (catching_ > 0 && !e.reported && severity > 10 && severity < 20) throw;
    e.endsBatch = endsBatch(e);
    hadError_ = true;
    report(e);
    if (e.endsBatch) throw;
  }
}

// The errors that end the batch rather than their statement, as SQL Server documents them:
// a missing object (208), a failed conversion (245), a deadlock victim (1205), an undeclared
// variable (137, a compile error there), THROW outside TRY, class 19 and above, and under
// XACT_ABORT ON every run-time error.
bool Executor::endsBatch(const SqlError& e) const {
  if (e.endsBatch || e.thrown) return true;
  const Message& m = e.messages.front();
  if (m.number == 208 || m.number == 245 || m.number == 1205 || m.number == 137) return true;
  return m.severity >= 19 || (session_.options.xactAbort && m.severity > 10);
}

// Messages without a line or procedure take the failed statement's.
void Executor::locate(SqlError& e) const {
  for (Message& m : e.messages) {
    if (m.line == 0) m.line = line_;
    if (m.procName.empty()) m.procName = procedureName_;
  }
}

// Sends a failed statement's messages and its DONE, once however many EXEC levels it passes.
void Executor::report(SqlError& e) {
  if (e.procedureClosed) return;
  if (!e.reported) {
    const bool victim = e.messages.front().number == 1205;
    if (victim) e.messages.front() = message(1205, {std::to_string(session_.spid)});
    locate(e);
    for (const Message& m : e.messages) sink_.message(m);
    if (e.sendNow) sink_.sendNow();
    // A statement's error leaves the transaction open, unless XACT_ABORT says otherwise,
    // the session was a deadlock victim, or SQLite ended the transaction itself.
    uint64_t descriptor = session_.transaction->descriptor();
    if (session_.transaction->abandon(session_.options.xactAbort || victim))
      sink_.transactionChanged(TransactionChange::RolledBack, descriptor);
  }
  Done d;
  d.error = true;
  d.inProc = inProc_;
  sink_.done(d);
  e.reported = true;
}

void Executor::exec(const tsql::Stmt& stmt) {
  line_ = stmt.line;
  if (formatOnly()) {
    // Under SET FMTONLY ON the SET statements still run, so that SET FMTONLY OFF ends it.
    auto* select = std::get_if<tsql::SelectStmt>(&stmt.node);
    const bool set = session_.options.fmtOnly && std::holds_alternative<tsql::SetOptionStmt>(stmt.node);
    if (!std::holds_alternative<tsql::DeclareStmt>(stmt.node) && !(select && !select->query->into) && !set) return;
  }
  if (session_.options.implicitTransactions && session_.transaction->count() == 0 && beginsImplicitTransaction(stmt))
    startTransaction("");
  std::visit([this](const auto& node) { run(node); }, stmt.node);
  if (session_.notification &&
      (stmt.as<tsql::InsertStmt>() || stmt.as<tsql::UpdateStmt>() || stmt.as<tsql::DeleteStmt>() ||
       stmt.as<tsql::MergeStmt>() || stmt.as<tsql::TruncateStmt>()))
    refuseNotification();
}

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

}  // namespace engine
