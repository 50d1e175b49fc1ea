// A snapshot of every account set on a server, read through the tool's own database layer, so a
// test can prove that what it ran left every table, column and row as it was.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// Every database but tempdb, logged in as SA with `password` to `dataSource` ("host,port"): a
// line naming each database, a line for each column of its user tables (table, column, xtype,
// length, colid) and a line for each row of those tables, NULL as "<NULL>", sorted.
std::vector<std::string> databaseSnapshot(const std::string& dataSource, const std::string& password);

}  // namespace testsupport
