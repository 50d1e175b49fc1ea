// The SQL functions the translated statements call for what SQLite does differently from
// SQL Server: conversions, checked arithmetic, LIKE, LEN, DATALENGTH, SUBSTRING. A function
// that meets a server error fails the SQLite statement through raiseFromFunction
// (sqlite_db.h), which keeps the error for the statement's caller to throw.
#pragma once

#include "engine/values/sql_error.h"

struct sqlite3;

namespace engine {

// The engine's own SQL functions, and those of every function family (functions.h).
void registerSqlFunctions(sqlite3* db);

// Whether an aggregate of what ran on this thread since the last call skipped a NULL under
// ANSI_WARNINGS (8153); the call clears it (functions_aggregate.cpp).
bool takeNullEliminated();

// Operator codes of tsql_op(code, a, b, resultType).
enum class ArithOp : int { Add = 1, Subtract, Multiply, Divide, Modulo, BitAnd, BitOr, BitXor };

}  // namespace engine
