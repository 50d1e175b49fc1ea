// The control-flow statements: IF ... ELSE, BEGIN ... END blocks, EXEC of a string (a batch
// of its own, one level deeper) and PRINT.

#include "engine/execute/executor.h"

#include "engine/values/sql_error.h"
#include "engine/values/types.h"

namespace engine {

using tsql::DataType;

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

void Executor::run(const tsql::EmptyStmt&) {}

}  // namespace engine
