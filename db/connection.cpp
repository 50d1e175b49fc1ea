// ADO's Connection over ODBC; see connection.h. The OLE DB string is read and mapped in
// odbc_connect_string.cpp; results are read in result_reader.cpp.
#include "db/connection.h"

#include <algorithm>

#include "db/ado_errors.h"
#include "db/command_errors.h"
#include "db/connection_impl.h"
#include "db/odbc_call.h"
#include "db/odbc_connect_string.h"
#include "db/recordset.h"
#include "db/recordset_impl.h"
#include "db/utf16.h"
#include "db/wipe.h"
#include "platform/run_time_error.h"

namespace db {
namespace {

SQLPOINTER AsAttribute(long seconds) {
  return reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(seconds));
}

void RequireTimeout(long seconds) {
  if (seconds < 0) throw platform::RunTimeError(kAdErrInvalidArgument, kTextInvalidArgument);
}

}  // namespace

std::shared_ptr<Statement> Connection::Impl::execute(const std::string& commandText) {
  auto statement = std::make_shared<Statement>();
  statement->handle = AllocateHandle<SQL_HANDLE_STMT>(connection);
  Check(SQLSetStmtAttr(statement->handle.get(), SQL_ATTR_QUERY_TIMEOUT, AsAttribute(commandTimeout), 0),
        kSucceeded, statement->handle, CallKind::Command);
  std::u16string text = Utf8ToUtf16(commandText);
  {
    std::lock_guard lock(executingMutex);
    if (cancelPending) {
      cancelPending = false;
      throw CommandInterrupted(CommandInterrupted::Reason::Cancelled,
                               platform::RunTimeError(platform::kErrProviderGeneric, "操作已取消。"));
    }
    executing = statement->handle.get();
  }
  SQLRETURN rc = SQLExecDirectW(statement->handle.get(), reinterpret_cast<SQLWCHAR*>(text.data()),
                                static_cast<SQLINTEGER>(text.size()));
  {
    std::lock_guard lock(executingMutex);
    executing = SQL_NULL_HSTMT;
  }
  Check(rc, kSucceededOrNoData, statement->handle, CallKind::Command);
  std::erase_if(statements, [](const std::weak_ptr<Statement>& s) { return s.expired(); });
  statements.push_back(statement);
  return statement;
}

void Connection::Impl::freeStatements() {
  for (auto& weak : statements) {
    if (auto statement = weak.lock()) statement->handle.reset();
  }
  statements.clear();
}

Connection::Connection() : impl_(std::make_unique<Impl>()) {
  SQLHANDLE environment = SQL_NULL_HANDLE;
  Check(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment), kSucceeded, SQL_HANDLE_ENV,
        SQL_NULL_HANDLE, CallKind::Other);
  impl_->environment = EnvironmentHandle(environment);
  Check(SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
        kSucceeded, impl_->environment, CallKind::Other);
}

Connection::~Connection() {
  impl_->freeStatements();
  if (impl_->connection) SQLDisconnect(impl_->connection.get());
}

void Connection::setConnectionString(const std::string& connectionString) {
  if (impl_->isOpen()) throw platform::RunTimeError(kAdErrObjectOpen, kTextObjectOpen);
  impl_->connectionString = connectionString;
}

const std::string& Connection::ConnectionString() const { return impl_->connectionString; }

void Connection::setConnectionTimeout(long seconds) {
  RequireTimeout(seconds);
  impl_->connectionTimeout = seconds;
}

void Connection::setCommandTimeout(long seconds) {
  RequireTimeout(seconds);
  impl_->commandTimeout = seconds;
}

void Connection::Open(const std::string& connectionString, const std::string& userId,
                      const std::string& password, long /*options*/) {
  if (impl_->isOpen()) throw platform::RunTimeError(kAdErrObjectOpen, kTextObjectOpen);
  if (!connectionString.empty()) impl_->connectionString = connectionString;

  // The ODBC string carries the password: every text of it here is wiped once the driver has
  // it, also when the connection fails.
  OdbcLogin login =
      ReadOleDbConnectString(impl_->connectionString, userId, password,
                             OdbcDriverName(RegisteredDrivers(impl_->environment.get())));
  WipeOnExit wipePassword(login.password);
  std::string composed = BuildOdbcConnectString(login);
  WipeOnExit wipeComposed(composed);
  std::u16string odbc = Utf8ToUtf16(composed);
  WipeOnExit wipeOdbc(odbc);
  if (odbc.size() > 32767)
    throw platform::RunTimeError(platform::kErrProviderArgs, "连接字符串过长，连接未建立。");

  auto connection = AllocateHandle<SQL_HANDLE_DBC>(impl_->environment);
  // The driver ignores time-out keywords in the string; it reads these attributes.
  Check(SQLSetConnectAttr(connection.get(), SQL_ATTR_LOGIN_TIMEOUT, AsAttribute(impl_->connectionTimeout), 0),
        kSucceeded, connection, CallKind::Other);
  Check(SQLSetConnectAttr(connection.get(), SQL_ATTR_CONNECTION_TIMEOUT,
                          AsAttribute(impl_->connectionTimeout), 0),
        kSucceeded, connection, CallKind::Other);
  Check(SQLDriverConnectW(connection.get(), nullptr, reinterpret_cast<SQLWCHAR*>(odbc.data()),
                          static_cast<SQLSMALLINT>(odbc.size()), nullptr, 0, nullptr,
                          SQL_DRIVER_NOPROMPT),
        kSucceeded, connection, CallKind::Connect);
  impl_->connection = std::move(connection);
  std::lock_guard lock(impl_->executingMutex);
  impl_->cancelPending = false;
}

std::unique_ptr<Recordset> Connection::Execute(const std::string& commandText, long /*options*/) {
  if (!impl_->isOpen()) throw platform::RunTimeError(kAdErrObjectClosed, kTextObjectClosed);
  auto recordset = std::make_unique<Recordset::Impl>();
  recordset->openForwardOnly(impl_->execute(commandText));
  return std::make_unique<Recordset>(std::move(recordset));
}

void Connection::Close() {
  if (!impl_->isOpen()) throw platform::RunTimeError(kAdErrObjectClosed, kTextObjectClosed);
  impl_->freeStatements();
  // Closed from here on, even when the driver reports a failure.
  ConnectionHandle connection = std::move(impl_->connection);
  Check(SQLDisconnect(connection.get()), kSucceeded, connection, CallKind::Other);
}

void Connection::Cancel() {
  std::lock_guard lock(impl_->executingMutex);
  // The driver sends the server an attention; the executing call then fails with HY008.
  if (impl_->executing != SQL_NULL_HSTMT)
    SQLCancel(impl_->executing);
  else
    impl_->cancelPending = true;
}

long Connection::State() const { return impl_->isOpen() ? adStateOpen : adStateClosed; }

Connection::Impl& Connection::impl() { return *impl_; }

}  // namespace db
