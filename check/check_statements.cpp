// Builds the version and comparison statements of a check run.
//
// Both are written in plain (non-Unicode) literals, as the server's code page holds every text
// of the tool. Lengths are cast to varchar(4): syscolumns records -1 to 8016, and varchar(3)
// would render every length of 1000 or more as "*".
#include "check/check_statements.h"

#include <array>
#include <utility>

namespace check {
namespace {

// Version code and edition name, in the order the CASE branches test them. No ELSE: a code
// outside the table yields NULL, and with it a NULL version line.
constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kEditions = {{
    {"8.214", "Orla2005"},
    {"8.215", "Orla2005Plus1"},
    {"8.216", "Vestra10.0"},
    {"8.217", "Vestra10.1"},
    {"8.218", "Vestra10.1Plus1"},
    {"8.219", "Vestra10.1plus2"},
    {"8.21901", "Vestra10.2"},
    {"8.21902", "Vestra10.3"},
    {"8.21903", "Vestra10.3plus1"},
    {"8.21904", "Vestra精算版"},
    {"8.21905", "P8-Vestra10.6"},
    {"8.21906", "P8-Vestra10.6PLUS1"},
    {"8.21907", "P8-Vestra10.8"},
    {"8.21908", "P8-Vestra10.8plus1"},
    {"8.21909", "P8-Vestra10.8plus2"},
}};

std::string editionCase(std::string_view operand) {
  std::string text = "case ";
  text += operand;
  for (const auto& [code, edition] : kEditions) {
    text += " when '";
    text += code;
    text += "' then '";
    text += edition;
    text += "'";
  }
  text += " end";
  return text;
}

}  // namespace

std::string userColumns(const std::string& db) {
  return "(select o.name as tablename,c.* from " + db + "..syscolumns c inner join " + db +
         "..sysobjects o on c.id=o.id where o.xtype='u')";
}

std::string delimitedName(const std::string& name) {
  if (name.empty()) return {};
  std::string text = "[";
  for (char ch : name) {
    text += ch;
    if (ch == ']') text += ']';
  }
  text += ']';
  return text;
}

std::string execBatch(const std::string& statement) {
  std::string text = "exec('";
  for (char ch : statement) {
    text += ch;
    if (ch == '\'') text += '\'';
  }
  text += "')";
  return text;
}

std::string versionStatement(const std::string& problemDb) {
  const std::string statement =
      "insert into tempdb..temp select '安装的版本为：'+i.edition+'，而您的帐套数据库的版本为：'"
      "+d.edition+'，请保证数据版本与环境版本一致。' from (select " +
      editionCase("cvalue") + " as edition from " + delimitedName(problemDb) +
      "..accinformation where ccaption='版本标志') d cross join (select " +
      editionCase("max(cversionno)") + " as edition from KVSystem..KA_VersionUpdate) i";
  return execBatch(statement);
}

std::string comparisonStatement(const std::string& problemDb, const std::string& normalDb) {
  const std::string statement =
      "insert into tempdb..temp select '与正常的账套对比，问题账套在'+p.tablename+'表中字段名为：'"
      "+p.name+'的字段长度为'+cast(p.length as varchar(4))+'而正常账套中此字段的长度为'"
      "+cast(n.length as varchar(4)) from " +
      userColumns(delimitedName(problemDb)) + " p left join " +
      userColumns(delimitedName(normalDb)) +
      " n on p.name=n.name and p.tablename=n.tablename"
      " where n.length is not null and p.length>n.length";
  return execBatch(statement);
}

}  // namespace check
