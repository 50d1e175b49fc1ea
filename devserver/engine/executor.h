// Runs the statements of one batch (or of one EXEC string) against the shared state and
// reports to the sink. An error ends the batch: the executor sends the error's messages and a
// DONE with the error bit, then throws the SqlError on (marked as reported) so that an
// enclosing EXEC ends too. The caller holds the server lock.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "engine/engine.h"
#include "engine/server_state.h"
#include "engine/translator.h"
#include "sql/ast.h"

namespace engine {

class Executor {
 public:
  // `inProc`: statements report DONEINPROC (inside EXEC or an RPC). `depth`: EXEC nesting.
  Executor(ServerState& server, SessionState& session, BatchSink& sink, bool inProc, int depth);

  void runText(std::string_view text);
  void declare(const std::string& name, const tsql::DataType& type, Cell value);

 private:
  void runBatch(const tsql::Batch& batch);
  void exec(const tsql::Stmt& stmt);
  void select(const tsql::Stmt& stmt);
  void selectInto(const tsql::Stmt& stmt);
  void insert(const tsql::Stmt& stmt);
  void update(const tsql::Stmt& stmt);
  void remove(const tsql::Stmt& stmt);
  static Scope targetScope(const tsql::Stmt& stmt, const TableMeta& table, const std::string& alias);
  void finishWrite(int64_t rows);
  void createTable(const tsql::Stmt& stmt);
  void dropTable(const tsql::Stmt& stmt);
  void createSchema(const tsql::Stmt& stmt);
  void createDatabase(const tsql::Stmt& stmt);
  void dropDatabase(const tsql::Stmt& stmt);
  void use(const tsql::Stmt& stmt);
  void execString(const tsql::Stmt& stmt);
  void print(const tsql::Stmt& stmt);
  void set(const tsql::Stmt& stmt);
  void setVariable(const tsql::Stmt& stmt);

  EvalContext context() const;
  Cell scalar(const tsql::Expr& e, tsql::DataType* type = nullptr);
  bool condition(const tsql::Expr& e);
  // Runs a data-changing statement atomically; returns the rows it changed.
  int64_t write(const std::string& sql, const std::vector<Cell>& bindings, const TableMeta* table,
                const char* verb);
  void done(bool counted, uint64_t rows = 0);

  ServerState& server_;
  SessionState& session_;
  BatchSink& sink_;
  bool inProc_;
  int depth_;
  int line_ = 1;
  std::map<std::string, Variable> variables_;
};

}  // namespace engine
