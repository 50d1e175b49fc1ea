// Reading OLE DB connection strings: quoting, blanks, empty values and malformed input.
#include "db/oledb_connect_string.h"

#include <gtest/gtest.h>

#include "db/ado_errors.h"
#include "platform/run_time_error.h"

namespace db {
namespace {

using Items = std::vector<std::pair<std::string, std::string>>;

Items Parse(const std::string& text) {
  Items items;
  for (auto& p : ParseConnectString(text)) items.emplace_back(p.keyword, p.value);
  return items;
}

struct ParseCase {
  const char* name;
  std::string text;
  Items expected;
  friend void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }
};

class ParseConnectStringTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseConnectStringTest, ReadsItems) { EXPECT_EQ(Parse(GetParam().text), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseConnectStringTest,
    testing::Values(
        ParseCase{"Plain", "Provider=SQLOLEDB.1;User ID=SA", {{"Provider", "SQLOLEDB.1"}, {"User ID", "SA"}}},
        ParseCase{"BlanksAroundKeywordsAndPlainValues",
                  "  Provider = SQLOLEDB.1 ;  Data Source =  my host  ",
                  {{"Provider", "SQLOLEDB.1"}, {"Data Source", "my host"}}},
        ParseCase{"EmptyValueThenNextItem", "PWD=;Initial Catalog=master",
                  {{"PWD", ""}, {"Initial Catalog", "master"}}},
        ParseCase{"EmptyLastValue", "Initial Catalog=;Data Source=",
                  {{"Initial Catalog", ""}, {"Data Source", ""}}},
        ParseCase{"SemicolonInsideQuotes", "PWD=\"a;b\";X=1", {{"PWD", "a;b"}, {"X", "1"}}},
        ParseCase{"DoubledDoubleQuotes", "PWD=\"say \"\"hi\"\"\"", {{"PWD", "say \"hi\""}}},
        ParseCase{"SingleQuoteInsideDoubleQuotes", "PWD=\"it's\"", {{"PWD", "it's"}}},
        ParseCase{"SingleQuotedValue", "PWD='it''s \"x\"'", {{"PWD", "it's \"x\""}}},
        ParseCase{"QuotedBlanksKept", "PWD=\" x \" ;X=1", {{"PWD", " x "}, {"X", "1"}}},
        ParseCase{"QuotedEmpty", "PWD=\"\";X=1", {{"PWD", ""}, {"X", "1"}}},
        ParseCase{"EqualsInValue", "PWD=a=b", {{"PWD", "a=b"}}},
        ParseCase{"DoubledEqualsInKeyword", "a==b=c", {{"a=b", "c"}}},
        ParseCase{"EmptyItemsIgnored", ";;X=1;;", {{"X", "1"}}},
        ParseCase{"ChineseValue", "Initial Catalog=账套;X=1", {{"Initial Catalog", "账套"}, {"X", "1"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParseConnectStringTest, RejectsMalformedStrings) {
  for (const char* text : {"abc", "X=1;abc", "=x", " = x", "PWD=\"abc", "PWD=\"a\"b;X=1", "PWD='a"}) {
    try {
      ParseConnectString(text);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const platform::RunTimeError& e) {
      EXPECT_EQ(e.number(), kErrBadInitString) << text;
    }
  }
}

TEST(FindPropertyTest, IgnoresCaseTakesTheLastAndKnowsAliases) {
  auto items = ParseConnectString("pwd=one;Password=two;user id=SA");
  EXPECT_EQ(FindProperty(items, {"PWD", "Password"}), "two");
  EXPECT_EQ(FindProperty(items, {"User ID"}), "SA");
  EXPECT_EQ(FindProperty(items, {"Data Source"}), std::nullopt);
}

}  // namespace
}  // namespace db
