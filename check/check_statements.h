// The four statements of a check run, as the texts sent to the server.
//
// The run compares two account sets entirely on the server: it rebuilds tempdb..temp and fills
// it with the version line and one line per column that is longer in the problem database. The
// two database names come from the window's lists as typed or picked and are never checked;
// they reach the server only as delimited identifiers inside an exec('...') literal, which is
// what keeps any name (with ']', '\'', ';' or "--") a name. Plain C++, no Qt, no connection.
#pragma once

#include <string>
#include <string_view>

namespace check {

// Sent verbatim.
inline constexpr std::string_view kDropStatement =
    "exec('if exists (select * from tempdb..sysobjects where name=''temp'')drop table tempdb..temp')";
inline constexpr std::string_view kCreateStatement = "create table tempdb..temp(sm varchar (600))";

// `name` (UTF-8) as a delimited identifier, "[" + name with "]" doubled + "]"; "" for "", so an
// empty name leaves the database part of a three-part name empty ("..accinformation").
std::string delimitedName(const std::string& name);

// The columns of `db`'s user tables as a derived table: syscolumns joined to sysobjects, every
// column of syscolumns with the table's name beside them as `tablename`. `db` is delimited.
std::string userColumns(const std::string& db);

// The start of every column line.
inline constexpr std::string_view kColumnLinePrefix = "与正常的账套对比，问题账套在";

// One dynamic batch: "exec('" + statement with every "'" doubled + "')".
std::string execBatch(const std::string& statement);

// Inserts one version line per "版本标志" row of the problem database's accinformation: the
// installed edition (from KVSystem..KA_VersionUpdate) beside the data edition.
std::string versionStatement(const std::string& problemDb);

// Inserts one column line for each column of the problem database longer than the column of
// the same table and column name in the normal database.
std::string comparisonStatement(const std::string& problemDb, const std::string& normalDb);

}  // namespace check
