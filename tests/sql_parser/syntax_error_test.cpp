// Bad batches get SQL Server's error: number, the token it stopped at, its line, the text.
// Hostile input (deep nesting, broken UTF-8, NUL bytes, cut-off batches) gets an error too,
// never a crash.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parse_text.h"

namespace {

struct BadCase {
  std::string sql;
  int number;
  std::string near;
  int line;
};

TEST(SyntaxErrors, NumberNearAndLine) {
  const std::vector<BadCase> cases = {
      {"select * from", 156, "from", 1},
      {"SELECT * FROM t WHERE", 156, "WHERE", 1},
      {"select 1\nfrom\nwhere", 156, "where", 3},
      {"select 1 +", 102, "+", 1},
      {"select (1", 102, "1", 1},
      {"select 1 selec 2", 102, "2", 1},
      {"select * frm t", 102, "frm", 1},
      {"select 1 2", 102, "2", 1},
      {"select 'a' 'b' 'c'", 102, "c", 1},
      {"select [a] [b] [c]", 102, "c", 1},
      {"insert into t values (1,)", 102, ")", 1},
      {"select * from t order name", 102, "name", 1},
      {"select a from t where a = 1 = 2", 102, "=", 1},
      {"select case end", 156, "end", 1},
      {"select case a when 1 then 2", 102, "2", 1},
      {"begin end", 156, "end", 1},
      {"begin select 1", 102, "1", 1},
      {"select * from (select 1 x)", 102, ")", 1},
      {"drop table", 156, "table", 1},
      {"if 1 = 1", 102, "1", 1},
      {"if exists (select 1)\n\nelse select 2", 156, "else", 3},
      {"set nocount", 102, "nocount", 1},
      {"set nocount maybe", 102, "maybe", 1},
      {"exec(upper('x'))", 102, "upper", 1},
      {"exec('a' + )", 102, ")", 1},
      {"create table t (a varchar(max)", 102, ")", 1},
      {"create table t (a int(", 102, "(", 1},
      {"select * from t where a in ()", 102, ")", 1},
      {"select * from a.b.c.d.e", 102, ".", 1},
      {"select 1 as", 156, "as", 1},
      {"select 1 from t as select", 156, "select", 1},
      {"select top a from t", 102, "a", 1},
      {"select * from t join u", 102, "u", 1},
      {"x = 1", 102, "x", 1},
      {"select 1 ?", 102, "?", 1},
      {")", 102, ")", 1},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(parseToText(c.sql),
              "error " + std::to_string(c.number) + " near '" + c.near + "' line " +
                  std::to_string(c.line));
  }
}

struct MessageCase {
  std::string sql;
  int number;
  int severity;
  std::string message;
};

TEST(SyntaxErrors, MessagesAsTheServerWordsThem) {
  const std::vector<MessageCase> cases = {
      {"select 1 2", 102, 15, "Incorrect syntax near '2'."},
      {"select * from", 156, 15, "Incorrect syntax near the keyword 'from'."},
      {"select 'abc", 105, 15, "Unclosed quotation mark after the character string 'abc'."},
      {"select 'it''s", 105, 15, "Unclosed quotation mark after the character string 'it's'."},
      {"select [abc", 105, 15, "Unclosed quotation mark after the character string 'abc'."},
      {"select 1 /* open /* nested */ still open", 113, 15, "Missing end comment mark '*/'."},
      {"create table t (a int, b foo)", 2715, 16,
       "Column, parameter, or variable #2: Cannot find data type foo."},
      {"declare @x nosuchtype", 2715, 16,
       "Column, parameter, or variable #1: Cannot find data type nosuchtype."},
      {"select cast(1 as foo)", 243, 16, "Type foo is not a defined system type."},
      {"create table t (a int,\n b varchar(0))", 1001, 15,
       "Line 2: Length or precision specification 0 is invalid."},
      {"select cast(1 as decimal(0, 0))", 1001, 15,
       "Line 1: Length or precision specification 0 is invalid."},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.sql);
    auto result = tsql::parseBatch(c.sql);
    auto* error = std::get_if<tsql::SyntaxError>(&result);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->number, c.number);
    EXPECT_EQ(error->severity, c.severity);
    EXPECT_EQ(error->message, c.message);
  }
}

std::string repeated(std::string_view piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

TEST(SyntaxErrors, DeepNestingIsAnErrorNotACrash) {
  const std::vector<std::string> cases = {
      "select " + repeated("(", 100000) + "1" + repeated(")", 100000),
      "select " + repeated("- ", 100000) + "1",
      "select 1 where " + repeated("not ", 100000) + "1 = 1",
      "select " + repeated("(select ", 5000) + "1" + repeated(")", 5000),
      repeated("if 1 = 1 ", 100000) + "select 1",
      repeated("begin ", 100000) + "select 1",
      "select * from " + repeated("(", 100000) + "t",
      "select " + repeated("case when 1 = 1 then ", 100000) + "1",
      "exec(" + repeated("(", 100000),
  };
  for (const std::string& sql : cases) {
    SCOPED_TRACE(sql.substr(0, 40));
    auto result = tsql::parseBatch(sql);
    auto* error = std::get_if<tsql::SyntaxError>(&result);
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->number == 191 || error->number == 102) << error->number;
  }
  // Nesting that real queries use stays well inside the bound.
  EXPECT_EQ(parseToText("select " + repeated("(", 60) + "1" + repeated(")", 60)), "(select (items 1))");
}

TEST(SyntaxErrors, BrokenBytesGiveValidUtf8Errors) {
  struct BytesCase {
    std::string sql;
    std::string near;
  };
  const std::vector<BytesCase> cases = {
      {std::string("select 1\0select 2", 17), "\xEF\xBF\xBD"},
      {"select 1 a \xff", "\xEF\xBF\xBD"},
      {"select 1 a \xe4\xb8", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"select 1 a 表\xc0\x80", "表\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const BytesCase& c : cases) {
    auto result = tsql::parseBatch(c.sql);
    auto* error = std::get_if<tsql::SyntaxError>(&result);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->number, 102);
    EXPECT_EQ(error->near, c.near);
    EXPECT_EQ(error->message, "Incorrect syntax near '" + c.near + "'.");
  }
  // Bytes of 0x80 and up are letters: a name in broken UTF-8 still parses as a name.
  EXPECT_EQ(parseToText("select * from \xff\xfe"), "(select (items *) (from \xff\xfe))");
}

// A batch cut off anywhere (as a dropped connection or a hostile client leaves it) gives a
// tree or an error on a line of the batch.
TEST(SyntaxErrors, EveryPrefixOfARealBatchIsHandled) {
  const std::string batch =
      "if not exists (select * from tempdb..sysobjects where name = N'temp' and xtype = 'U')\n"
      "begin\n  create table [tempdb]..[temp] (sm varchar(600) null, n decimal(10, 2) default 0)\n"
      "end\nelse\n  insert into tempdb..temp values ('it''s /* not a comment */', -1.5e3);\n"
      "select a.*, count(distinct b.x) as [n]] b] from t a left join u b on a.k = b.k "
      "where a.v between 1 and 2 group by a.k having count(*) > 1 order by 1 desc -- done\n";
  for (size_t length = 0; length <= batch.size(); ++length) {
    std::string prefix = batch.substr(0, length);
    auto result = tsql::parseBatch(prefix);
    if (auto* error = std::get_if<tsql::SyntaxError>(&result)) {
      SCOPED_TRACE(prefix);
      EXPECT_GE(error->line, 1);
      EXPECT_LE(error->line, 8);
      EXPECT_FALSE(error->message.empty());
    }
  }
  EXPECT_EQ(parseToText(batch).rfind("(if ", 0), 0u);
}

}  // namespace
