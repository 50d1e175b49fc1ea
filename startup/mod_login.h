// The start-up module: the program's entry, the login state and the connection string.
//
// One set of login values for the whole run, shared by both windows. BuildConnectString is pure
// and needs no Qt.
#pragma once

#include <memory>
#include <string>

#include "db/connection.h"
#include "db/recordset.h"

namespace modLogin {

extern std::unique_ptr<db::Connection> cn;   // created by Main, never replaced
extern std::unique_ptr<db::Recordset> rs;    // the login's listing while it is read
extern std::string strServer;
extern std::string strUserID;
extern std::string strPassword;
extern std::string strConnect;

// "Provider=SQLOLEDB.1;Persist Security Info=False;User ID=<user>;PWD=<pwd>;Initial Catalog=<catalog>;Data Source=<server>"
// with each value quoted by the OLE DB rule: a value holding ';', '\'' or '"', or beginning or
// ending with a blank, is enclosed in double quotes with inner double quotes doubled.
std::string BuildConnectString(const std::string& catalog);

// Quoting of one value by the rule above (exposed for the parser's round-trip tests).
std::string QuoteConnectValue(const std::string& value);

// The three steps every action uses to open `cn` on `catalog`.
void OpenConnection(const std::string& catalog);

// Creates `cn` and shows frmLogin. The Qt application must exist.
void Main();

}  // namespace modLogin
