// The layer's UTF-8 <-> UTF-16 conversion, which every string crossing into the driver's wide
// calls goes through: whole text both ways, surrogate pairs, and malformed input as U+FFFD.
#include "db/utf16.h"

#include <gtest/gtest.h>

namespace db {
namespace {

struct Utf16Case {
  const char* name;
  std::string utf8;
  std::u16string utf16;
  friend void PrintTo(const Utf16Case& c, std::ostream* os) { *os << c.name; }
};

class Utf16RoundTripTest : public testing::TestWithParam<Utf16Case> {};

TEST_P(Utf16RoundTripTest, BothWays) {
  EXPECT_EQ(Utf8ToUtf16(GetParam().utf8), GetParam().utf16);
  EXPECT_EQ(Utf16ToUtf8(GetParam().utf16), GetParam().utf8);
  EXPECT_EQ(Utf16Length(GetParam().utf8), GetParam().utf16.size());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf16RoundTripTest,
    testing::Values(Utf16Case{"Empty", "", u""},
                    Utf16Case{"Ascii", "PWD={a;b}", u"PWD={a;b}"},
                    Utf16Case{"EmbeddedNul", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
                    Utf16Case{"Chinese", "账套数据库", u"账套数据库"},
                    Utf16Case{"TwoByte", "é", u"é"},
                    Utf16Case{"SurrogatePair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
                    Utf16Case{"HighestCodePoint", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"}),
    [](const auto& info) { return std::string(info.param.name); });

struct MalformedCase {
  const char* name;
  std::string utf8;
  std::u16string utf16;
  friend void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }
};

class MalformedUtf8Test : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedUtf8Test, BecomesReplacementCharacters) {
  EXPECT_EQ(Utf8ToUtf16(GetParam().utf8), GetParam().utf16);
  EXPECT_EQ(Utf16Length(GetParam().utf8), GetParam().utf16.size());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedUtf8Test,
    testing::Values(MalformedCase{"LoneContinuation", "a\x80z", u"a\xFFFDz"},
                    MalformedCase{"CutSequence", "a\xE8\xB4", u"a\xFFFD\xFFFD"},
                    MalformedCase{"Overlong", "\xC0\xAF", u"\xFFFD\xFFFD"},
                    MalformedCase{"EncodedSurrogate", "\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD"},
                    MalformedCase{"BeyondUnicode", "\xF4\x90\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD"},
                    MalformedCase{"GbkBytes", "\xD5\xCB", u"\xFFFD\xFFFD"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Utf16ToUtf8Test, UnpairedSurrogatesBecomeReplacementCharacters) {
  EXPECT_EQ(Utf16ToUtf8(u"a\xD800z"), "a\xEF\xBF\xBDz");
  EXPECT_EQ(Utf16ToUtf8(u"\xDC00"), "\xEF\xBF\xBD");
  EXPECT_EQ(Utf16ToUtf8(u"a\xD83D"), "a\xEF\xBF\xBD");
}

}  // namespace
}  // namespace db
