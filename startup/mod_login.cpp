// The login state and the connection string; Main lives in mod_login_main.cpp, beside the
// windows it needs.
#include "startup/mod_login.h"

namespace modLogin {

std::unique_ptr<db::Connection> cn;
std::unique_ptr<db::Recordset> rs;
std::string strServer;
std::string strUserID;
std::string strPassword;
std::string strConnect;

std::string QuoteConnectValue(const std::string& value) {
  bool needsQuotes = value.find_first_of(";'\"") != std::string::npos ||
                     (!value.empty() && (value.front() == ' ' || value.back() == ' '));
  if (!needsQuotes) return value;
  std::string quoted = "\"";
  for (char c : value) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string BuildConnectString(const std::string& catalog) {
  return "Provider=SQLOLEDB.1;Persist Security Info=False;User ID=" + QuoteConnectValue(strUserID) +
         ";PWD=" + QuoteConnectValue(strPassword) + ";Initial Catalog=" + QuoteConnectValue(catalog) +
         ";Data Source=" + QuoteConnectValue(strServer);
}

void OpenConnection(const std::string& catalog) {
  strConnect = BuildConnectString(catalog);
  cn->setConnectionString(strConnect);
  cn->Open("", "", "", -1);
}

}  // namespace modLogin
