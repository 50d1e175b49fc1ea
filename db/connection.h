// ADO's Connection, over ODBC with the FreeTDS driver.
//
// Keeps ADO's shape and defaults: a closed object until Open, a connection string in OLE DB
// form ("Provider=SQLOLEDB.1;User ID=...;PWD=...;Initial Catalog=...;Data Source=..."),
// 15 s to connect, 30 s per command. Every failure throws platform::RunTimeError with the
// provider's description (the server's message text, or the driver's for network faults).
// No ODBC type appears in this header.
#pragma once

#include <memory>
#include <string>

namespace db {

class Recordset;

enum ObjectState : long { adStateClosed = 0, adStateOpen = 1 };

class Connection {
 public:
  Connection();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void setConnectionString(const std::string& connectionString);
  const std::string& ConnectionString() const;

  // Seconds; 0 = wait forever. Defaults 15 and 30.
  void setConnectionTimeout(long seconds);
  void setCommandTimeout(long seconds);

  // Empty arguments: the assigned connection string alone decides the connection.
  void Open(const std::string& connectionString = {}, const std::string& userId = {},
            const std::string& password = {}, long options = -1);
  // Runs `commandText`; returns the first result as a forward-only record set (may have no
  // columns when the statement returns no rows). The record set borrows this connection.
  std::unique_ptr<Recordset> Execute(const std::string& commandText, long options = -1);
  void Close();
  long State() const;
  // Stops the command that Execute or Recordset::Open is running on this connection, from any
  // thread; that call then throws CommandInterrupted (db/command_errors.h). When none runs, the
  // next one to start is stopped instead, so a Cancel just before a command is not lost; Open
  // forgets it. Everything else on a Connection belongs to one thread at a time.
  void Cancel();

  struct Impl;
  Impl& impl();

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace db
