// The statements the check tool sends, written out the way the tool builds them: exec('...')
// with every quote of the inner statement doubled, database names bracketed with ] doubled,
// three-part names with an empty owner. Both the outer batch and the inner text must parse.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parse_text.h"
#include "sql/ast.h"

namespace {

std::string doubled(const std::string& text, char quote) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == quote) out += quote;
  }
  return out;
}

std::string delimited(const std::string& database) {
  return database.empty() ? std::string() : "[" + doubled(database, ']') + "]";
}

std::string execLiteral(const std::string& statement) {
  return "exec('" + doubled(statement, '\'') + "')";
}

const std::vector<std::pair<std::string, std::string>> kEditions = {
    {"8.214", "Orla2005"},          {"8.215", "Orla2005Plus1"},
    {"8.216", "Vestra10.0"},        {"8.217", "Vestra10.1"},
    {"8.218", "Vestra10.1Plus1"},   {"8.219", "Vestra10.1plus2"},
    {"8.21901", "Vestra10.2"},      {"8.21902", "Vestra10.3"},
    {"8.21903", "Vestra10.3plus1"}, {"8.21904", "Vestra精算版"},
    {"8.21905", "P8-Vestra10.6"},   {"8.21906", "P8-Vestra10.6PLUS1"},
    {"8.21907", "P8-Vestra10.8"},   {"8.21908", "P8-Vestra10.8plus1"},
    {"8.21909", "P8-Vestra10.8plus2"},
};

std::string editionCase(const std::string& operand) {
  std::string out = "case " + operand;
  for (const auto& [code, name] : kEditions) out += " when '" + code + "' then '" + name + "'";
  return out + " end";
}

std::string editionCaseTree(const std::string& operand) {
  std::string out = "(case " + operand;
  for (const auto& [code, name] : kEditions) out += " (when '" + code + "' '" + name + "')";
  return out + ")";
}

std::string versionStatement(const std::string& problemDb) {
  return "insert into tempdb..temp select '安装的版本为：'+b.azbb+'，而您的帐套数据库的版本为：'"
         "+a.sjbb+'，请保证数据版本与环境版本一致。' from (select " +
         editionCase("cvalue") + " as sjbb from " + delimited(problemDb) +
         "..accinformation where ccaption='版本标志') a cross join (select " +
         editionCase("max(cversionno)") + " as azbb from KVSystem..KA_VersionUpdate) b";
}

std::string catalogSide(const std::string& db) {
  std::string d = delimited(db);
  return "(select " + d + "..sysobjects.name as tablename," + d + "..syscolumns.* from " + d +
         "..syscolumns inner join " + d + "..sysobjects on " + d + "..syscolumns.id=" + d +
         "..sysobjects.id where " + d + "..sysobjects.xtype='u')";
}

std::string comparisonStatement(const std::string& problemDb, const std::string& normalDb) {
  return "insert into tempdb..temp select '与正常的账套对比，问题账套在'+a.tablename+'表中字段名为：'"
         "+a.name+'的字段长度为'+cast(a.length as varchar(4))+'而正常账套中此字段的长度为'"
         "+cast(b.length as varchar(4)) from " +
         catalogSide(problemDb) + " a left join " + catalogSide(normalDb) +
         " b on a.name=b.name and a.tablename=b.tablename"
         " where b.length is not null and a.length>b.length";
}

// The text inside an exec('...') batch, after the outer parse collapsed its quotes.
std::string innerText(const std::string& batch) {
  auto result = tsql::parseBatch(batch);
  auto* parsed = std::get_if<tsql::Batch>(&result);
  if (parsed == nullptr || parsed->statements.size() != 1) return "<outer batch did not parse>";
  const auto* exec = parsed->statements[0]->as<tsql::ExecStringStmt>();
  const auto* literal = exec ? exec->text->as<tsql::LiteralExpr>() : nullptr;
  if (literal == nullptr || literal->kind != tsql::LiteralExpr::Kind::String) {
    return "<not exec of one string>";
  }
  return literal->text;
}

TEST(ToolStatements, LoginListing) {
  EXPECT_EQ(parseToText("select name from sysdatabases order by name"),
            "(select (items name) (from sysdatabases) (order name))");
}

TEST(ToolStatements, DropAndCreateResultTable) {
  const std::string drop =
      "exec('if exists (select * from tempdb..sysobjects where name=''temp'')drop table tempdb..temp')";
  EXPECT_EQ(parseToText(drop),
            "(exec 'if exists (select * from tempdb..sysobjects where name=''temp'')drop table "
            "tempdb..temp')");
  EXPECT_EQ(parseToText(innerText(drop)),
            "(if (exists (select (items *) (from tempdb..sysobjects) (where (= name 'temp')))) "
            "(drop-table tempdb..temp))");
  EXPECT_EQ(parseToText("create table tempdb..temp(sm varchar (600))"),
            "(create-table tempdb..temp (sm varchar(600)))");
}

TEST(ToolStatements, VersionStatementTree) {
  std::string inner = innerText(execLiteral(versionStatement("acct2024")));
  EXPECT_EQ(inner, versionStatement("acct2024"));
  EXPECT_EQ(parseToText(inner),
            "(insert tempdb..temp (select (items (+ (+ (+ (+ '安装的版本为：' b.azbb) "
            "'，而您的帐套数据库的版本为：') a.sjbb) '，请保证数据版本与环境版本一致。')) "
            "(from (cross-join (derived (select (items (as " +
                editionCaseTree("cvalue") +
                " sjbb)) (from acct2024..accinformation) (where (= ccaption '版本标志'))) a) "
                "(derived (select (items (as " +
                editionCaseTree("(call max cversionno)") +
                " azbb)) (from KVSystem..KA_VersionUpdate)) b)))))");
}

TEST(ToolStatements, ComparisonStatementTree) {
  std::string inner = innerText(execLiteral(comparisonStatement("prob", "norm")));
  auto side = [](const std::string& db) {
    return "(derived (select (items (as " + db + "..sysobjects.name tablename) " + db +
           "..syscolumns.*) (from (join " + db + "..syscolumns " + db + "..sysobjects (= " + db +
           "..syscolumns.id " + db + "..sysobjects.id))) (where (= " + db +
           "..sysobjects.xtype 'u')))";
  };
  EXPECT_EQ(parseToText(inner),
            "(insert tempdb..temp (select (items (+ (+ (+ (+ (+ (+ (+ '与正常的账套对比，问题账套在' "
            "a.tablename) '表中字段名为：') a.name) '的字段长度为') (cast varchar(4) a.length)) "
            "'而正常账套中此字段的长度为') (cast varchar(4) b.length))) (from (left-join " +
                side("prob") + " a) " + side("norm") +
                " b) (and (= a.name b.name) (= a.tablename b.tablename)))) (where (and (notisnull "
                "b.length) (> a.length b.length)))))");
}

// Names from the database lists go into the statements as they are: brackets, quotes,
// Chinese, blanks, or nothing at all.
TEST(ToolStatements, AnyDatabaseNameParses) {
  const std::vector<std::pair<std::string, std::string>> names = {
      {"acct2024", "acct2024"},
      {"a]b", "[a]]b]"},
      {"o'brien", "[o'brien]"},
      {"帐套 2024", "[帐套 2024]"},
      {"x;--y/*", "[x;--y/*]"},
      {"", ""},
  };
  for (const auto& [name, dumped] : names) {
    SCOPED_TRACE(name);
    std::string version = parseToText(innerText(execLiteral(versionStatement(name))));
    EXPECT_NE(version.find("(from " + dumped + "..accinformation)"), std::string::npos) << version;
    std::string comparison = parseToText(innerText(execLiteral(comparisonStatement(name, "norm"))));
    EXPECT_NE(comparison.find("(join " + dumped + "..syscolumns " + dumped + "..sysobjects"),
              std::string::npos)
        << comparison;
  }
}

// Other plausible spellings of the same statements: aliases inside the derived tables,
// explicit AS, the star of the catalog alias, upper case keywords, line breaks.
TEST(ToolStatements, AlternativeSpellingsParse) {
  const std::vector<std::string> statements = {
      "insert into tempdb..temp select '与正常的账套对比，问题账套在'+a.tname+'表中字段名为：'+a.name"
      "+'的字段长度为'+cast(a.length as varchar(3))+'而正常账套中此字段的长度为'+cast(b.length as "
      "varchar(3)) from (select o.name as tname, c.* from [p]..syscolumns c inner join "
      "[p]..sysobjects o on c.id=o.id where o.xtype='u') a left join (select o.name tname, c.* "
      "from [n]..syscolumns as c inner join [n]..sysobjects as o on c.id = o.id where "
      "o.xtype = 'u') as b on a.name=b.name and a.tname=b.tname where b.length is not null and "
      "a.length>b.length",
      "INSERT INTO tempdb..temp\nSELECT '安装的版本为：' + b.v + '，而您的帐套数据库的版本为：' + "
      "a.v + '，请保证数据版本与环境版本一致。'\nFROM (SELECT " +
          editionCase("cvalue") +
          " AS v FROM ..accinformation WHERE ccaption = '版本标志') AS a\nCROSS JOIN (SELECT " +
          editionCase("MAX(cversionno)") + " AS v FROM KVSystem..KA_VersionUpdate) AS b",
      "insert into tempdb..temp(sm) select x from (select " + editionCase("cvalue") +
          " x from [p]..accinformation where ccaption='版本标志') a, (select " +
          editionCase("max(cversionno)") + " y from KVSystem..KA_VersionUpdate) b",
      "select * from tempdb..temp",
  };
  for (const std::string& statement : statements) {
    SCOPED_TRACE(statement);
    std::string tree = parseToText(innerText(execLiteral(statement)));
    EXPECT_EQ(tree.rfind("error", 0), std::string::npos) << tree;
    EXPECT_EQ(tree, parseToText(statement));
  }
}

TEST(ToolStatements, ResultQuery) {
  EXPECT_EQ(parseToText("select * from tempdb..temp"), "(select (items *) (from tempdb..temp))");
}

}  // namespace
