// Mapping the OLE DB connection string to the ODBC string of FreeTDS or of Microsoft's drivers;
// see odbc_connect_string.h.
#include "db/odbc_connect_string.h"

#include <cstdlib>

#include "db/ado_errors.h"
#include "db/ascii.h"
#include "db/oledb_connect_string.h"
#include "db/utf16.h"
#include "platform/run_time_error.h"

#ifndef ACCTCHECK_ODBC_DRIVER_DEFAULT
#define ACCTCHECK_ODBC_DRIVER_DEFAULT "FreeTDS"
#endif

namespace db {
namespace {

constexpr int kDefaultPort = 1433;
constexpr const char* kLocalHost = "127.0.0.1";
// LOGIN7 fields longer than this are cut by the driver without a word.
constexpr std::size_t kMaxLoginFieldUnits = 128;

std::string TrimBlanks(const std::string& text) {
  auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

[[noreturn]] void BadServer(const std::string& dataSource) {
  throw platform::RunTimeError(platform::kErrProviderGeneric,
                               "服务器名“" + dataSource + "”无效：端口号应为 1 到 65535 之间的数字。");
}

// `what` names the field for the user; the value itself may be a password and is never shown.
void RequireBraceable(const std::string& value, const char* what) {
  if (value.find('\0') != std::string::npos || value.find("};") != std::string::npos) {
    throw platform::RunTimeError(
        platform::kErrProviderArgs,
        std::string(what) + "中含有“};”或空字符，ODBC 驱动程序无法原样传送，连接未建立。");
  }
}

std::string Braced(const std::string& value) { return "{" + value + "};"; }

// Appends `keyword={value};` as Microsoft's drivers read it: "}" inside the braces is "}}".
// Straight into `out`, so that no copy of a password is left in a temporary.
void AppendMsItem(std::string& out, const char* keyword, std::string_view value) {
  out.append(keyword).append("={");
  for (char c : value) {
    out += c;
    if (c == '}') out += '}';
  }
  out.append("};");
}

void RequireNoNul(const std::string& value, const char* what) {
  if (value.find('\0') != std::string::npos) {
    throw platform::RunTimeError(platform::kErrProviderArgs,
                                 std::string(what) + "中含有空字符，ODBC 驱动程序无法原样传送，连接未建立。");
  }
}

void RequireLength(const std::string& value, const char* what) {
  if (Utf16Length(value) > kMaxLoginFieldUnits) {
    throw platform::RunTimeError(
        platform::kErrProviderArgs,
        std::string(what) + "超过 128 个字符，ODBC 驱动程序无法原样传送，连接未建立。");
  }
}

void RequireLoginField(const std::string& value, const char* what) {
  RequireBraceable(value, what);
  RequireLength(value, what);
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

// How much a Microsoft driver is to be preferred: 0 for any other driver; "ODBC Driver N for SQL
// Server" by N above the Native Clients, Windows' own "SQL Server" last.
int MicrosoftRank(std::string_view name) {
  constexpr std::string_view kOdbcDriver = "ODBC Driver ", kForSqlServer = " for SQL Server";
  if (StartsWithIgnoringCase(name, kOdbcDriver) && name.size() > kOdbcDriver.size() + kForSqlServer.size() &&
      EqualsIgnoringAsciiCase(name.substr(name.size() - kForSqlServer.size()), kForSqlServer)) {
    std::string_view number = name.substr(kOdbcDriver.size(), name.size() - kOdbcDriver.size() - kForSqlServer.size());
    if (number.empty() || number.size() > 3 || number.find_first_not_of("0123456789") != std::string_view::npos)
      return 0;
    return 1000 + std::atoi(std::string(number).c_str());
  }
  if (StartsWithIgnoringCase(name, "SQL Server Native Client ")) return 500;
  if (EqualsIgnoringAsciiCase(name, "SQL Native Client")) return 400;
  if (EqualsIgnoringAsciiCase(name, "SQL Server")) return 100;
  return 0;
}

std::string BuildMicrosoftConnectString(const OdbcLogin& login) {
  RequireNoNul(login.driver, "ODBC 驱动程序名");
  RequireNoNul(login.server.host, "服务器名");
  RequireNoNul(login.server.instance, "服务器实例名");
  for (auto [value, what] : {std::pair{&login.userId, "登录名"}, {&login.password, "密码"}, {&login.database, "数据库名"}}) {
    RequireNoNul(*value, what);
    RequireLength(*value, what);
  }
  std::string odbc;
  // One buffer for the whole string (every brace may double), as for FreeTDS.
  odbc.reserve(160 + 2 * (login.driver.size() + login.server.host.size() + login.server.instance.size() +
                          login.userId.size() + login.password.size() + login.database.size()));
  AppendMsItem(odbc, "DRIVER", login.driver);
  if (!login.server.port && !login.server.instance.empty())
    AppendMsItem(odbc, "SERVER", login.server.host + "\\" + login.server.instance);
  else
    AppendMsItem(odbc, "SERVER", login.server.host + "," + std::to_string(login.server.port.value_or(kDefaultPort)));
  AppendMsItem(odbc, "UID", login.userId);
  AppendMsItem(odbc, "PWD", login.password);
  if (!login.database.empty()) AppendMsItem(odbc, "DATABASE", login.database);
  odbc += "Encrypt=no;TrustServerCertificate=yes;";
  return odbc;
}

}  // namespace

ServerAddress ParseDataSource(const std::string& dataSource) {
  ServerAddress address;
  std::string rest = dataSource;
  auto comma = rest.find(',');
  if (comma != std::string::npos) {
    std::string port = TrimBlanks(rest.substr(comma + 1));
    rest.erase(comma);
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
      BadServer(dataSource);
    int number = std::atoi(port.c_str());
    if (number < 1 || number > 65535) BadServer(dataSource);
    address.port = number;
  }
  auto backslash = rest.find('\\');
  if (backslash != std::string::npos) {
    address.instance = TrimBlanks(rest.substr(backslash + 1));
    rest.erase(backslash);
  }
  address.host = TrimBlanks(rest);
  if (address.host.empty() || address.host == "." || EqualsIgnoringAsciiCase(address.host, "(local)"))
    address.host = kLocalHost;
  return address;
}

OdbcLogin ReadOleDbConnectString(const std::string& connectionString, const std::string& userId,
                                 const std::string& password, const std::string& driver) {
  auto properties = ParseConnectString(connectionString);
  auto provider = FindProperty(properties, {"Provider"});
  if (!provider || (!EqualsIgnoringAsciiCase(*provider, "SQLOLEDB.1") &&
                    !EqualsIgnoringAsciiCase(*provider, "SQLOLEDB"))) {
    throw platform::RunTimeError(kAdErrProviderNotFound, kTextProviderNotFound);
  }
  OdbcLogin login;
  login.driver = driver;
  login.server = ParseDataSource(FindProperty(properties, {"Data Source"}).value_or(""));
  login.userId = userId.empty() ? FindProperty(properties, {"User ID"}).value_or("") : userId;
  login.password =
      password.empty() ? FindProperty(properties, {"PWD", "Password"}).value_or("") : password;
  login.database = FindProperty(properties, {"Initial Catalog"}).value_or("");
  return login;
}

bool IsMicrosoftDriver(const std::string& driver) { return MicrosoftRank(driver) > 0; }

std::string BuildOdbcConnectString(const OdbcLogin& login) {
  if (IsMicrosoftDriver(login.driver)) return BuildMicrosoftConnectString(login);
  RequireBraceable(login.driver, "ODBC 驱动程序名");
  RequireBraceable(login.server.host, "服务器名");
  RequireBraceable(login.server.instance, "服务器实例名");
  RequireLoginField(login.userId, "登录名");
  RequireLoginField(login.password, "密码");
  RequireLoginField(login.database, "数据库名");

  std::string odbc;
  // One buffer for the whole string, so that growing it leaves no copy of the password behind.
  odbc.reserve(160 + login.driver.size() + login.server.host.size() + login.server.instance.size() +
               login.userId.size() + login.password.size() + login.database.size());
  odbc += "DRIVER=" + Braced(login.driver);
  if (!login.server.port && !login.server.instance.empty()) {
    odbc += "SERVER=" + Braced(login.server.host + "\\" + login.server.instance);
  } else {
    odbc += "SERVER=" + Braced(login.server.host);
    odbc += "PORT=" + std::to_string(login.server.port.value_or(kDefaultPort)) + ";";
  }
  // With its default "auto" the driver falls back to the Sybase protocol when a server does not
  // answer the pre-login packet, and then waits past the login time-out; SQL Server speaks 7.x.
  odbc += "TDS_Version=7.4;";
  odbc += "UID=" + Braced(login.userId);
  odbc.append("PWD={").append(login.password).append("};");
  if (!login.database.empty()) odbc += "DATABASE=" + Braced(login.database);
  odbc += "ClientCharset=UTF-8;";
  return odbc;
}

std::string OdbcDriverName() {
  const char* name = std::getenv("ACCTCHECK_ODBC_DRIVER");
  if (name && *name) return name;
  return ACCTCHECK_ODBC_DRIVER_DEFAULT;
}

std::string OdbcDriverName(const std::vector<std::string>& registered) {
  std::string chosen = OdbcDriverName();
  const char* set = std::getenv("ACCTCHECK_ODBC_DRIVER");
  if ((set && *set) || registered.empty()) return chosen;
  int best = 0;
  std::string microsoft;
  for (const auto& name : registered) {
    if (EqualsIgnoringAsciiCase(name, chosen)) return chosen;
    int rank = MicrosoftRank(name);
    if (rank > best) {
      best = rank;
      microsoft = name;
    }
  }
  return best > 0 ? microsoft : chosen;
}

}  // namespace db
