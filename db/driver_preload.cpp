// Loading the ODBC driver ahead of the first connection; see driver_preload.h.
#include "db/driver_preload.h"

#include <string>

#include "db/odbc_call.h"
#include "db/odbc_connect_string.h"
#include "db/odbc_handles.h"
#include "db/utf16.h"

namespace db {

void PreloadDriver() {
  SQLHANDLE raw = SQL_NULL_HANDLE;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &raw))) return;
  EnvironmentHandle environment(raw);
  SQLSetEnvAttr(raw, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  raw = SQL_NULL_HANDLE;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, environment.get(), &raw))) return;
  ConnectionHandle connection(raw);
  // The manager loads the driver to pass it the request; the driver (FreeTDS does not browse)
  // refuses it or asks for the server, and nothing goes on the network. The driver stays loaded
  // for the rest of the process, as it does after a disconnect.
  std::u16string request = Utf8ToUtf16("DRIVER={" + OdbcDriverName(RegisteredDrivers(environment.get())) + "};");
  SQLWCHAR reply[512];
  SQLSMALLINT replyLength = 0;
  const SQLRETURN rc = SQLBrowseConnectW(connection.get(), reinterpret_cast<SQLWCHAR*>(request.data()),
                                         static_cast<SQLSMALLINT>(request.size()), reply,
                                         sizeof reply / sizeof reply[0], &replyLength);
  if (rc == SQL_NEED_DATA) SQLDisconnect(connection.get());
}

}  // namespace db
