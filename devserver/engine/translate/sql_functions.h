// The SQL functions the translated statements call for what SQLite does differently from
// SQL Server: conversions, checked arithmetic, LIKE, LEN, DATALENGTH, SUBSTRING. A function
// that meets a server error keeps it aside and fails the SQLite statement; the statement's
// caller then throws the kept error (takePendingError).
#pragma once

#include <optional>

#include "engine/sql_error.h"

struct sqlite3;
struct sqlite3_context;

namespace engine {

void registerSqlFunctions(sqlite3* db);
// The helpers of the common built-ins (functions_common.cpp); registerSqlFunctions calls it.
void registerCommonFunctions(sqlite3* db);
// Fails the SQL function's statement with `e`, which its caller then throws.
void raiseFromFunction(sqlite3_context* ctx, SqlError e);

// The error a function raised during the last failed step on this thread, once.
std::optional<SqlError> takePendingError();

// Operator codes of tsql_op(code, a, b, resultType).
enum class ArithOp : int { Add = 1, Subtract, Multiply, Divide, Modulo, BitAnd, BitOr, BitXor };

}  // namespace engine
