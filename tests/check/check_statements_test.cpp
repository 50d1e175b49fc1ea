// The texts a check run sends, for database names that must stay names whatever they hold.
//
// Every expected text is written out here; the fixed parts around the names are spelled once
// and the table gives, per name, the text that must stand where the name goes.
#include "check/check_statements.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The version statement around the problem database's part.
const std::string kVersionHead =
    "exec('insert into tempdb..temp select ''安装的版本为：''+i.edition+''，而您的帐套数据库的版本为：''"
    "+d.edition+''，请保证数据版本与环境版本一致。'' from (select case cvalue"
    " when ''8.214'' then ''Orla2005'' when ''8.215'' then ''Orla2005Plus1''"
    " when ''8.216'' then ''Vestra10.0'' when ''8.217'' then ''Vestra10.1''"
    " when ''8.218'' then ''Vestra10.1Plus1'' when ''8.219'' then ''Vestra10.1plus2''"
    " when ''8.21901'' then ''Vestra10.2'' when ''8.21902'' then ''Vestra10.3''"
    " when ''8.21903'' then ''Vestra10.3plus1'' when ''8.21904'' then ''Vestra精算版''"
    " when ''8.21905'' then ''P8-Vestra10.6'' when ''8.21906'' then ''P8-Vestra10.6PLUS1''"
    " when ''8.21907'' then ''P8-Vestra10.8'' when ''8.21908'' then ''P8-Vestra10.8plus1''"
    " when ''8.21909'' then ''P8-Vestra10.8plus2'' end as edition from ";
const std::string kVersionTail =
    "..accinformation where ccaption=''版本标志'') d cross join (select case max(cversionno)"
    " when ''8.214'' then ''Orla2005'' when ''8.215'' then ''Orla2005Plus1''"
    " when ''8.216'' then ''Vestra10.0'' when ''8.217'' then ''Vestra10.1''"
    " when ''8.218'' then ''Vestra10.1Plus1'' when ''8.219'' then ''Vestra10.1plus2''"
    " when ''8.21901'' then ''Vestra10.2'' when ''8.21902'' then ''Vestra10.3''"
    " when ''8.21903'' then ''Vestra10.3plus1'' when ''8.21904'' then ''Vestra精算版''"
    " when ''8.21905'' then ''P8-Vestra10.6'' when ''8.21906'' then ''P8-Vestra10.6PLUS1''"
    " when ''8.21907'' then ''P8-Vestra10.8'' when ''8.21908'' then ''P8-Vestra10.8plus1''"
    " when ''8.21909'' then ''P8-Vestra10.8plus2'' end as edition from KVSystem..KA_VersionUpdate) i')";

// The comparison statement: head, problem part, middle, problem part, middle2, normal part,
// middle3, normal part, tail.
const std::string kCompareHead =
    "exec('insert into tempdb..temp select ''与正常的账套对比，问题账套在''+p.tablename+''表中字段名为：''"
    "+p.name+''的字段长度为''+cast(p.length as varchar(4))+''而正常账套中此字段的长度为''"
    "+cast(n.length as varchar(4)) from (select o.name as tablename,c.* from ";
const std::string kCompareColumnsJoin = "..syscolumns c inner join ";
const std::string kCompareProblemTail = "..sysobjects o on c.id=o.id where o.xtype=''u'') p left join (select o.name as tablename,c.* from ";
const std::string kCompareNormalTail =
    "..sysobjects o on c.id=o.id where o.xtype=''u'') n on p.name=n.name and p.tablename=n.tablename"
    " where n.length is not null and p.length>n.length')";

std::string chinese128() {
  std::string name;
  for (int i = 0; i < 64; ++i) name += "账套";
  return name;
}

struct NameCase {
  const char* label;
  std::string name;
  std::string inStatement;  // what must stand in the sent text where the name goes
};

const NameCase kNames[] = {
    {"plain", "ufdata_001_2023", "[ufdata_001_2023]"},
    {"empty", "", ""},
    {"closing bracket", "a]b", "[a]]b]"},
    {"opening bracket", "a[b", "[a[b]"},
    {"single quote", "o'neil", "[o''neil]"},
    {"bracket and quote", "x]'y", "[x]]''y]"},
    {"bracket quote at edges", "']", "['']]]"},
    {"statement breakers", "a]; drop table t--", "[a]]; drop table t--]"},
    {"quote then exec end", "a')--", "[a'')--]"},
    {"blanks kept", " db ", "[ db ]"},
    {"chinese", "正常账套", "[正常账套]"},
    {"chinese 128 characters", chinese128(), "[" + chinese128() + "]"},
};

class StatementNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(StatementNames, VersionStatementNamesTheProblemDatabaseOnly) {
  const NameCase& c = GetParam();
  EXPECT_EQ(check::versionStatement(c.name), kVersionHead + c.inStatement + kVersionTail);
}

TEST_P(StatementNames, ComparisonStatementAsProblemDatabase) {
  const NameCase& c = GetParam();
  const std::string normal = "[normal]";
  EXPECT_EQ(check::comparisonStatement(c.name, "normal"),
            kCompareHead + c.inStatement + kCompareColumnsJoin + c.inStatement +
                kCompareProblemTail + normal + kCompareColumnsJoin + normal + kCompareNormalTail);
}

TEST_P(StatementNames, ComparisonStatementAsNormalDatabase) {
  const NameCase& c = GetParam();
  const std::string problem = "[problem]";
  EXPECT_EQ(check::comparisonStatement("problem", c.name),
            kCompareHead + problem + kCompareColumnsJoin + problem + kCompareProblemTail +
                c.inStatement + kCompareColumnsJoin + c.inStatement + kCompareNormalTail);
}

INSTANTIATE_TEST_SUITE_P(Names, StatementNames, ::testing::ValuesIn(kNames),
                         [](const auto& info) {
                           std::string id;
                           for (char ch : std::string(info.param.label))
                             id += (ch == ' ') ? '_' : ch;
                           return id;
                         });

// One pair written out whole, so the parts above cannot hide a fault in how they meet.
TEST(CheckStatements, ComparisonOfTwoNamesWrittenOut) {
  EXPECT_EQ(
      check::comparisonStatement("a]'b", ""),
      "exec('insert into tempdb..temp select ''与正常的账套对比，问题账套在''+p.tablename"
      "+''表中字段名为：''+p.name+''的字段长度为''+cast(p.length as varchar(4))"
      "+''而正常账套中此字段的长度为''+cast(n.length as varchar(4)) from (select o.name as"
      " tablename,c.* from [a]]''b]..syscolumns c inner join [a]]''b]..sysobjects o on"
      " c.id=o.id where o.xtype=''u'') p left join (select o.name as tablename,c.* from"
      " ..syscolumns c inner join ..sysobjects o on c.id=o.id where o.xtype=''u'') n on"
      " p.name=n.name and p.tablename=n.tablename where n.length is not null and"
      " p.length>n.length')");
}

TEST(CheckStatements, DropAndCreateAreSentVerbatim) {
  EXPECT_EQ(check::kDropStatement,
            "exec('if exists (select * from tempdb..sysobjects where name=''temp'')drop table "
            "tempdb..temp')");
  EXPECT_EQ(check::kCreateStatement, "create table tempdb..temp(sm varchar (600))");
}

TEST(CheckStatements, QuotingHelpers) {
  EXPECT_EQ(check::delimitedName(""), "");
  EXPECT_EQ(check::delimitedName("]]"), "[]]]]]");
  EXPECT_EQ(check::execBatch(""), "exec('')");
  EXPECT_EQ(check::execBatch("select 'a''b'"), "exec('select ''a''''b''')");
}

}  // namespace
