// The one checked path for ODBC calls: a call's return code is either one it is allowed to give,
// or every diagnostic record of its handle becomes the program's run-time error.
//
// The error's number follows ADO's HRESULTs (a refused login, an error in a command, anything
// else) and its description is the provider's: the server's own message texts when the server
// sent any, else the driver's texts (network faults), without the driver's "[FreeTDS][SQL
// Server]" tags.
#pragma once

#include "db/odbc_headers.h"

#include <initializer_list>
#include <string>
#include <vector>

#include "db/odbc_handles.h"
#include "platform/run_time_error.h"

namespace db {

enum class CallKind { Connect, Command, Other };

struct DiagnosticRecord {
  std::string sqlState;  // five characters, e.g. "28000"
  long nativeError = 0;  // the server's message number, or the driver's own (20000-20999)
  std::string text;      // UTF-8, as the driver gives it
};

inline constexpr std::initializer_list<SQLRETURN> kSucceeded = {SQL_SUCCESS, SQL_SUCCESS_WITH_INFO};
inline constexpr std::initializer_list<SQLRETURN> kSucceededOrNoData = {
    SQL_SUCCESS, SQL_SUCCESS_WITH_INFO, SQL_NO_DATA};

// Returns `rc` when it is one of `accepted`; otherwise throws platform::RunTimeError built from
// the diagnostic records of (`handleType`, `handle`).
SQLRETURN Check(SQLRETURN rc, std::initializer_list<SQLRETURN> accepted, SQLSMALLINT handleType,
                SQLHANDLE handle, CallKind kind);

template <SQLSMALLINT Type>
SQLRETURN Check(SQLRETURN rc, std::initializer_list<SQLRETURN> accepted,
                const OdbcHandle<Type>& handle, CallKind kind) {
  return Check(rc, accepted, Type, handle.get(), kind);
}

std::vector<DiagnosticRecord> ReadDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle);

// The drivers the driver manager has registered, by name; empty when it cannot list them.
std::vector<std::string> RegisteredDrivers(SQLHENV environment);

// The run-time error for a failed call that returned `rc` with `records`.
platform::RunTimeError ErrorFromDiagnostics(const std::vector<DiagnosticRecord>& records,
                                            CallKind kind, SQLRETURN rc);

// Allocates a handle of `Type` under `parent`, checked.
template <SQLSMALLINT Type, SQLSMALLINT ParentType>
OdbcHandle<Type> AllocateHandle(const OdbcHandle<ParentType>& parent) {
  SQLHANDLE handle = SQL_NULL_HANDLE;
  Check(SQLAllocHandle(Type, parent.get(), &handle), kSucceeded, parent, CallKind::Other);
  return OdbcHandle<Type>(handle);
}

}  // namespace db
