// From the OLE DB connection string the program composes to the DSN-less ODBC string that the
// driver is given: the FreeTDS driver (1.3.17), or one of Microsoft's ("ODBC Driver 17/18 for
// SQL Server", the Native Clients, Windows' own "SQL Server"), each with its own keywords.
//
// Every value travels brace-quoted and every item ends with ';'. FreeTDS ends a braced value at
// the first "};" and keeps "}}" as two braces, so there a value is carried whole exactly when it
// holds no "};" (and no NUL); Microsoft's drivers read "}}" inside braces as one brace, so every
// value but one with a NUL can be carried. The login packet also cuts names and passwords after
// 128 UTF-16 code units. A value outside these limits is refused, never sent altered. Time-outs
// are not part of the string: the drivers ignore such keywords, so the connection sets them as
// ODBC attributes. Microsoft's strings are composed and tested as text only: those drivers are
// not installed where the tests run.
#pragma once

#include <optional>
#include <string>
#include <vector>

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

// Whether `driver` is one of Microsoft's drivers for SQL Server, by its registered name.
bool IsMicrosoftDriver(const std::string& driver);

// FreeTDS:
//   DRIVER={d};SERVER={host};PORT=n;TDS_Version=7.4;UID={u};PWD={p};DATABASE={db};ClientCharset=UTF-8;
// PORT only when no instance is to be looked up.
// Microsoft's:
//   DRIVER={d};SERVER={host,n};UID={u};PWD={p};DATABASE={db};Encrypt=no;TrustServerCertificate=yes;
// SERVER={host\instance} when the instance is to be looked up. Encrypt=no and
// TrustServerCertificate=yes are what the classic OLE DB provider did: the whole session is
// encrypted when the server forces it (the login always is), and the certificate is not checked.
// DATABASE only when not empty. The password is copied into the result only, which is built in
// one buffer (the caller wipes it). Throws platform::RunTimeError naming the field (never its
// value) for a value the driver cannot carry.
std::string BuildOdbcConnectString(const OdbcLogin& login);

// ACCTCHECK_ODBC_DRIVER from the environment when set and not empty, else the build's default.
std::string OdbcDriverName();
// The same, but with no ACCTCHECK_ODBC_DRIVER and the build's default not among the `registered`
// drivers, the newest of Microsoft's that is (so a machine with only "ODBC Driver 18 for SQL
// Server" works as it is). With none of those, or nothing registered, the build's default.
std::string OdbcDriverName(const std::vector<std::string>& registered);

}  // namespace db
