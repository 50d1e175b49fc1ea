// The account-set snapshot; see database_snapshot.h. The statements are written here rather than
// taken from the code under test, so a fault in the tool cannot hide itself from the check.
#include "database_snapshot.h"

#include <algorithm>
#include <memory>

#include "db/connection.h"
#include "db/data_source.h"
#include "db/recordset.h"

namespace testsupport {
namespace {

// Delimited identifier, with every ']' doubled.
std::string bracketed(const std::string& name) {
  std::string text = "[";
  for (char ch : name) {
    text += ch;
    if (ch == ']') text += ']';
  }
  return text + "]";
}

std::shared_ptr<const db::DataSource> query(db::Connection& cn, const std::string& sql) {
  db::Recordset rs;
  rs.Open(sql, cn, db::adOpenStatic, db::adLockReadOnly);
  auto rows = rs.DataSource();
  rs.Close();
  return rows;
}

std::string rowText(const db::DataSource& rows, std::size_t row) {
  std::string text;
  for (std::size_t c = 0; c < rows.columnCount(); ++c) {
    const auto& value = rows.value(row, c);
    text += (c ? "|" : "") + (value ? *value : std::string("<NULL>"));
  }
  return text;
}

}  // namespace

std::vector<std::string> databaseSnapshot(const std::string& dataSource, const std::string& password) {
  db::Connection cn;
  cn.setConnectionString("Provider=SQLOLEDB.1;User ID=SA;PWD=" + password +
                         ";Initial Catalog=master;Data Source=" + dataSource);
  cn.Open();
  std::vector<std::string> lines;
  const auto databases = query(cn, "select name from master..sysdatabases");
  for (std::size_t d = 0; d < databases->rowCount(); ++d) {
    const std::string name = *databases->value(d, 0);
    if (name == "tempdb") continue;
    lines.push_back("database " + name);
    const std::string db = bracketed(name);
    const auto columns = query(cn, "select o.name, c.name, c.xtype, c.length, c.colid from " + db +
                                       "..sysobjects o inner join " + db +
                                       "..syscolumns c on o.id=c.id where o.xtype='U'");
    std::vector<std::string> tables;
    for (std::size_t r = 0; r < columns->rowCount(); ++r) {
      lines.push_back(name + " column " + rowText(*columns, r));
      const std::string table = *columns->value(r, 0);
      if (std::find(tables.begin(), tables.end(), table) == tables.end()) tables.push_back(table);
    }
    for (const auto& table : tables) {
      const auto rows = query(cn, "select * from " + db + ".." + bracketed(table));
      for (std::size_t r = 0; r < rows->rowCount(); ++r)
        lines.push_back(name + " row " + table + " " + rowText(*rows, r));
    }
  }
  cn.Close();
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace testsupport
