// From the OLE DB connection string the program composes to the DSN-less ODBC string that the
// FreeTDS driver (1.3.17) is given.
//
// Every value travels brace-quoted and every item ends with ';'. That driver ends a braced
// value at the first "};" and keeps "}}" as two braces, so a value is carried whole exactly when
// it holds no "};" (and no NUL); the login packet also cuts names and passwords after 128 UTF-16
// code units. A value outside these limits is refused, never sent altered. Time-outs are not
// part of the string: the driver ignores such keywords, so the connection sets them as ODBC
// attributes.
#pragma once

#include <optional>
#include <string>

namespace db {

// Where "Data Source" points. An empty instance and no port: the default instance on 1433.
struct ServerAddress {
  std::string host;
  std::string instance;   // "host\instance"; looked up through the SQL Server Browser
  std::optional<int> port;  // "host,port"; when given, the instance is not looked up
};

// "host", "host,port", "host\instance", "host\instance,port"; "(local)", "." and an empty host
// mean this machine (127.0.0.1). Throws platform::RunTimeError for a port that is not 1-65535.
ServerAddress ParseDataSource(const std::string& dataSource);

struct OdbcLogin {
  std::string driver;  // unixODBC driver name
  ServerAddress server;
  std::string userId;
  std::string password;
  std::string database;  // empty: the login's default database
};

// Reads Provider, User ID, PWD/Password, Initial Catalog and Data Source from an OLE DB
// connection string; a non-empty `userId` or `password` replaces the string's, as ADO's Open
// arguments do. Throws platform::RunTimeError for a malformed string or a provider other than
// SQLOLEDB.
OdbcLogin ReadOleDbConnectString(const std::string& connectionString, const std::string& userId,
                                 const std::string& password, const std::string& driver);

// DRIVER={d};SERVER={host};PORT=n;TDS_Version=7.4;UID={u};PWD={p};DATABASE={db};ClientCharset=UTF-8;
// PORT only when no instance is to be looked up, DATABASE only when not empty. The password is
// copied into the result only, which is built in one buffer (the caller wipes it). Throws
// platform::RunTimeError naming the field (never its value) for a value the driver cannot carry.
std::string BuildOdbcConnectString(const OdbcLogin& login);

// ACCTCHECK_ODBC_DRIVER from the environment when set and not empty, else the build's default.
std::string OdbcDriverName();

}  // namespace db
