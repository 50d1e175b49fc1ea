// What a Connection holds, shared with recordset.cpp: the ODBC handles and the statements that
// record sets still read from.
//
// Closing the connection frees those statements first, so a record set that outlives its
// connection's Close holds an empty handle instead of a dangling one.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/odbc_handles.h"

namespace db {

// One executed batch; shared by the record set that reads it and the connection that may free it.
struct Statement {
  StatementHandle handle;
};

struct Connection::Impl {
  std::string connectionString;
  long connectionTimeout = 15;  // seconds
  long commandTimeout = 30;     // seconds
  EnvironmentHandle environment;
  ConnectionHandle connection;  // set while open
  std::vector<std::weak_ptr<Statement>> statements;
  // The statement whose SQLExecDirect is under way, for Cancel from another thread; the
  // handle cannot be freed meanwhile, as only the executing thread frees it.
  std::mutex executingMutex;
  SQLHSTMT executing = SQL_NULL_HSTMT;
  bool cancelPending = false;  // a Cancel came while nothing ran: the next command stops

  bool isOpen() const { return static_cast<bool>(connection); }
  // Runs `commandText` as one batch on a new statement with the command time-out.
  std::shared_ptr<Statement> execute(const std::string& commandText);
  void freeStatements();
};

}  // namespace db
