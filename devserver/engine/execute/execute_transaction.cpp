// BEGIN, COMMIT, ROLLBACK and SAVE TRANSACTION, the wire's transaction-manager requests, and
// the transaction SET IMPLICIT_TRANSACTIONS opens; each tells the sink when a transaction
// begins or ends (transaction.h keeps the nesting and the savepoints).

#include "engine/execute/executor.h"

#include "engine/values/sql_error.h"
#include "engine/values/types.h"

namespace engine {

void Executor::run(const tsql::BeginTranStmt& stmt) { beginTransaction(transactionName(stmt.name)); }
void Executor::run(const tsql::CommitTranStmt&) { commitTransaction(); }
void Executor::run(const tsql::RollbackTranStmt& stmt) { rollbackTransaction(transactionName(stmt.name)); }
void Executor::run(const tsql::SaveTranStmt& stmt) { saveTransaction(transactionName(stmt.name)); }

// A name as written, or the value of the variable written in its place.
std::string Executor::transactionName(const std::string& written) {
  if (written.empty() || written[0] != '@') return written;
  const Variable& v = variable(written);
  return v.value.kind == Cell::Kind::Null ? std::string() : toText(v.value, v.type);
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

void Executor::startTransaction(const std::string& name) {
  if (session_.transaction->begin(name))
    sink_.transactionChanged(TransactionChange::Began, session_.transaction->descriptor());
}

void Executor::beginTransaction(const std::string& name) {
  // Under IMPLICIT_TRANSACTIONS a BEGIN TRAN first opens the implicit transaction, so that
  // @@TRANCOUNT is 2 after it, as in SQL Server.
  if (session_.options.implicitTransactions && session_.transaction->count() == 0) startTransaction("");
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

}  // namespace engine
