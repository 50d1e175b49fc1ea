// MERGE: the target's rows matched against the source's, each WHEN clause's change in turn.

#include "engine/execute/executor.h"

#include "engine/values/sql_error.h"

namespace engine {

void Executor::run(const tsql::MergeStmt&) { fail(102, {"MERGE"}); }

}  // namespace engine
