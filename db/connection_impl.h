// What a Connection holds, shared with recordset.cpp: the ODBC handles and the statements that
// record sets still read from.
//
// Closing the connection frees those statements first, so a record set that outlives its
// connection's Close holds an empty handle instead of a dangling one.
#pragma once

#include <memory>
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

  bool isOpen() const { return static_cast<bool>(connection); }
  // Runs `commandText` as one batch on a new statement with the command time-out.
  std::shared_ptr<Statement> execute(const std::string& commandText);
  void freeStatements();
};

}  // namespace db
