// SET NOCOUNT, IMPLICIT_TRANSACTIONS, XACT_ABORT, FMTONLY, QUOTED_IDENTIFIER, ANSI_PADDING, ANSI_WARNINGS, DATEFIRST,
// DATEFORMAT, TEXTSIZE, LANGUAGE, LOCK_TIMEOUT and IDENTITY_INSERT: options that last for the session.

#include "engine/execute/executor.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "engine/values/collation.h"
#include "engine/values/datetime.h"
#include "engine/values/sql_error.h"

namespace engine {

namespace {

// The value of SET LOCK_TIMEOUT, DATEFIRST or TEXTSIZE, written as an integer.
long integerValue(const std::string& value) {
  char* end = nullptr;
  long n = std::strtol(value.c_str(), &end, 10);
  if (value.empty() || *end != '\0') fail(102, {value});
  return n;
}

}  // namespace

void Executor::run(const tsql::SetOptionStmt& stmt) {
  for (const std::string& option : stmt.options) {
    const bool on = stmt.value == "ON";
    if (option == "NOCOUNT") session_.options.nocount = on;
    if (option == "IMPLICIT_TRANSACTIONS") session_.options.implicitTransactions = on;
    if (option == "XACT_ABORT") session_.options.xactAbort = on;
    if (option == "FMTONLY") session_.options.fmtOnly = on;
    // A procedure keeps the QUOTED_IDENTIFIER it was made with: its own SET of it does nothing.
    if (option == "QUOTED_IDENTIFIER" && procedureName_.empty()) session_.options.quotedIdentifier = on;
    if (option == "ANSI_PADDING") session_.options.ansiPadding = on;
    if (option == "ANSI_WARNINGS") session_.options.ansiWarnings = on;
    if (option == "LOCK_TIMEOUT") {
      long ms = integerValue(stmt.value);
      session_.db->setLockTimeout(ms < 0 ? -1 : static_cast<int>(std::min<long>(ms, INT_MAX)));
    }
    if (option == "DATEFIRST") {
      long day = integerValue(stmt.value);
      if (day < 1 || day > 7) fail(2742, {stmt.value});
      session_.options.dateFirst = static_cast<int>(day);
    }
    // 0 is the default, which ODBC logins have as 2147483647.
    if (option == "TEXTSIZE") {
      long size = integerValue(stmt.value);
      session_.options.textSize = size <= 0 ? 2147483647 : std::min<long>(size, INT_MAX);
    }
    if (option == "DATEFORMAT") {
      auto order = datetime::orderNamed(stmt.value);
      if (!order) fail(2741, {stmt.value});
      session_.options.dateFormat = *order;
    }
    // The stand-in speaks us_english only; naming it puts back its date order and first day,
    // as any SET LANGUAGE does with the language's own.
    if (option == "LANGUAGE" && compareCi(stmt.value, "us_english") == 0) {
      session_.options.dateFormat = datetime::Order::MonthDayYear;
      session_.options.dateFirst = 7;
    }
    if (option == "IDENTITY_INSERT") setIdentityInsert(stmt.table, on);
  }
  // SET FMTONLY sends no DONE of its own: in "SET FMTONLY ON select ... SET FMTONLY OFF", as
  // freebcp -n and bcp ask for a table's columns, the SELECT's DONE ends the reply, so that
  // DB-Library keeps those columns as the batch's last result.
  if (std::find(stmt.options.begin(), stmt.options.end(), "FMTONLY") != stmt.options.end()) return;
  done(false);
}

// One table per session at a time takes explicit identity values.
void Executor::setIdentityInsert(const tsql::QualifiedName& name, bool on) {
  Translator tr = translator();
  std::optional<TableMeta> found = tr.findUserTable(name);
  if (!found) fail(1088, {Translator::written(name)});
  const TableMeta& t = *found;
  if (!t.identity) fail(8106, {Translator::written(name)});
  auto& current = session_.identityInsert;
  bool isThis = current && current->first == t.dbid && current->second == t.id;
  if (!on) {
    if (isThis) current.reset();
    return;
  }
  if (current && !isThis) {
    auto other = session_.catalog->tableById(current->first, current->second);
    auto info = session_.catalog->databaseById(current->first);
    if (other) {
      fail(8107, {(info ? info->name : "") + "." + session_.catalog->schemaName(other->dbid, other->uid) + "." + other->name,
                  Translator::written(name)});
    }
  }
  current = std::make_pair(t.dbid, t.id);
}

}  // namespace engine
