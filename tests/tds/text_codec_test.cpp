// Text conversions at the edges that break clients: surrogate pairs, malformed input,
// characters code page 936 lacks, and cuts that must fall between characters.
#include <gtest/gtest.h>
#include <iconv.h>

#include "tds/collation.h"
#include "tds/text_codec.h"
#include "wire_builder.h"

namespace {

using namespace tdstest;

TEST(Utf16, RoundTripsAndCountsUnits) {
  for (std::string s : {"", "abc", "中文账套", "😀x", "é"}) {
    Bytes b;
    wire::utf::appendUtf16le(s, b);
    EXPECT_EQ(wire::utf::fromUtf16le(b.data(), b.size()), s);
    EXPECT_EQ(wire::utf::utf16Length(s) * 2, b.size());
  }
  EXPECT_EQ(wire::utf::prefixUtf16("a😀b", 2), "a");
  EXPECT_EQ(wire::utf::prefixUtf16("a😀b", 3), "a😀");
}

TEST(Utf16, LoneSurrogatesAndNulSurviveBothWays) {
  for (const char* units : {"3DD8 4100", "4100 00DC", "00DC 3DD8", "6100 0000 6200", "3DD8"}) {
    Bytes in = hex(units);
    std::string text = wire::utf::fromUtf16le(in.data(), in.size());
    Bytes out;
    wire::utf::appendUtf16le(text, out);
    EXPECT_EQ(out, in) << units;
    EXPECT_EQ(wire::utf::utf16Length(text) * 2, in.size()) << units;
  }
}

TEST(Utf16, MalformedUtf8BecomesReplacementCharacters) {
  Bytes b;
  wire::utf::appendUtf16le("a\xFF" "b\xE4\xB8", b);  // a stray byte and a cut sequence
  EXPECT_EQ(b, hex("6100 FDFF 6200 FDFF"));
  b.clear();
  wire::utf::appendUtf16le("\xC0\xAF" "\xE0\x80\xAF" "\xF4\x90\x80\x80", b);  // overlong, past U+10FFFF
  EXPECT_EQ(b.size(), 2u * 9);
}

TEST(CodePage936, ConvertsBothWaysAndReplacesWhatItLacks) {
  tds::CodePage cp("CP936");
  Bytes out;
  cp.appendFromUtf8("中文abc", out);
  EXPECT_EQ(out, hex("D6D0 CEC4 616263"));
  EXPECT_EQ(cp.toUtf8(out), "中文abc");
  out.clear();
  cp.appendFromUtf8("a😀\xFF" "b", out);
  EXPECT_EQ(out, hex("61 3F 3F 62"));
  out.clear();
  cp.appendFromUtf8Bounded("中文", 3, out);
  EXPECT_EQ(out, hex("D6D0"));
  // A lead byte without its trail byte.
  EXPECT_EQ(cp.toUtf8(hex("61 D6")), "a\xEF\xBF\xBD");
}

// What iconv makes of `in`, or nothing when it refuses any of it.
std::string iconvWhole(iconv_t cd, std::string in) {
  std::string out(16, '\0');
  char* inPtr = in.data();
  size_t inLeft = in.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft) return {};
  // Code pages with combining marks (1255, 1258) hold a letter back until the end.
  iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
  out.resize(out.size() - outLeft);
  return out;
}

// The converter's tables against iconv itself, every BMP character of each code page the
// collations name: its bytes (or '?'), and those bytes back. Every character as iconv converts it, but for code page 936's user-defined rows (the Private
// Use Area, U+E000-U+E765), which Windows maps and iconv's CP936 does not: there as GB18030
// maps them, to the same rows.
TEST(CodePages, EveryCharacterConvertsAsIconvConvertsIt) {
  iconv_t userRows = iconv_open("GB18030", "UTF-8");
  for (const char* name : {"CP936", "CP950", "CP932", "CP949", "CP1252", "CP1251", "CP850", "CP1255", "CP1253", "CP874"}) {
    tds::CodePage cp(name);
    iconv_t to = iconv_open(name, "UTF-8");
    iconv_t from = iconv_open("UTF-8", name);
    ASSERT_NE(to, reinterpret_cast<iconv_t>(-1)) << name;
    const bool is936 = std::string(name) == "CP936";
    for (char32_t c = 0x80; c < 0x10000; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      std::string utf8;
      wire::utf::append(utf8, c);
      if (is936 && c >= 0xE000 && c <= 0xE765) {
        Bytes got;
        cp.appendFromUtf8(utf8, got);
        ASSERT_EQ(std::string(got.begin(), got.end()), iconvWhole(userRows, utf8)) << " U+" << std::hex << static_cast<uint32_t>(c);
        ASSERT_EQ(cp.toUtf8(got), utf8) << " U+" << std::hex << static_cast<uint32_t>(c);
        continue;
      }
      std::string expected = iconvWhole(to, utf8);
      // iconv writes code page 1255's precomposed letters (U+FB1D-U+FB4F) as a letter and its
      // marks, and reads them back composed; Windows has no bytes for them.
      if (std::string(name) == "CP1255" && expected.size() > 1) continue;
      Bytes got;
      cp.appendFromUtf8(utf8, got);
      ASSERT_EQ(std::string(got.begin(), got.end()), expected.empty() ? "?" : expected) << name << " U+" << std::hex << static_cast<uint32_t>(c);
      if (expected.empty()) continue;
      ASSERT_EQ(cp.toUtf8(got), iconvWhole(from, expected)) << name << " U+" << std::hex << static_cast<uint32_t>(c);
    }
    iconv_close(to);
    iconv_close(from);
  }
  iconv_close(userRows);
}

TEST(CodePages, BadBytesBecomeOneReplacementEach) {
  tds::CodePage cp("CP936");
  EXPECT_EQ(cp.toUtf8(hex("D6 20 D6D0")), "\xEF\xBF\xBD 中");  // a lead byte before a space
  EXPECT_EQ(cp.toUtf8(hex("FF 61")), "\xEF\xBF\xBD" "a");
  tds::CodePage utf8("UTF-8");
  Bytes out;
  utf8.appendFromUtf8("中\xFF", out);
  EXPECT_EQ(out, hex("E4B8AD 3F"));
  EXPECT_EQ(utf8.toUtf8(hex("E4B8AD FF")), "中\xEF\xBF\xBD");
}

TEST(Collation, CodePageFollowsLcidOrSortId) {
  EXPECT_STREQ(tds::codePageOf(tds::kChinesePrcCiAs), "CP936");
  EXPECT_STREQ(tds::codePageOf({0x09, 0x04, 0xD0, 0x00, 0x34}), "CP1252");
  EXPECT_STREQ(tds::codePageOf({0x04, 0x04, 0xD0, 0x00, 0x00}), "CP950");
  EXPECT_STREQ(tds::codePageOf({0x04, 0x08, 0xD0, 0x04, 0x00}), "UTF-8");
  EXPECT_STREQ(tds::codePageOf({0x0D, 0x04, 0xF0, 0x00, 0x00}), "CP1255");
}

// Collation names as a column's COLLATE gives them, to the bytes COLMETADATA carries.
TEST(Collation, NamesGiveTheirLocaleFlagsAndSortId) {
  EXPECT_EQ(wire::collationNamed("Chinese_PRC_CI_AS"), tds::kChinesePrcCiAs);
  EXPECT_EQ(wire::collationNamed("hebrew_ci_ai"), (tds::CollationBytes{0x0D, 0x04, 0xF0, 0x00, 0x00}));
  EXPECT_EQ(wire::collationNamed("Latin1_General_CS_AS_KS_WS"), (tds::CollationBytes{0x09, 0x04, 0x00, 0x00, 0x00}));
  EXPECT_EQ(wire::collationNamed("Latin1_General_100_CI_AS"), (tds::CollationBytes{0x09, 0x04, 0xD0, 0x00, 0x00}));
  EXPECT_EQ(wire::collationNamed("Japanese_BIN2"), (tds::CollationBytes{0x11, 0x04, 0x00, 0x02, 0x00}));
  EXPECT_EQ(wire::collationNamed("SQL_Latin1_General_CP1_CI_AS"), (tds::CollationBytes{0x09, 0x04, 0xD0, 0x00, 52}));
  EXPECT_EQ(wire::collationNamed("Klingon_CI_AS"), std::nullopt);
  EXPECT_EQ(wire::collationNamed("Hebrew_CX_AI"), std::nullopt);
  for (const char* name : {"Hebrew_CI_AI", "Greek_CS_AS", "Thai_CI_AS", "Vietnamese_CI_AS", "Polish_CI_AS",
                           "Cyrillic_General_CI_AS", "Turkish_CI_AS", "Arabic_CI_AS", "Estonian_CI_AS",
                           "Japanese_CI_AS", "Korean_Wansung_CI_AS", "Chinese_Taiwan_Stroke_CI_AS"}) {
    auto c = wire::collationNamed(name);
    ASSERT_TRUE(c) << name;
    EXPECT_NE(tds::CodePage(tds::codePageOf(*c)).name(), "") << name;
  }
  EXPECT_STREQ(tds::codePageOf(*wire::collationNamed("Vietnamese_CI_AS")), "CP1258");
  EXPECT_STREQ(tds::codePageOf(*wire::collationNamed("Thai_CI_AS")), "CP874");
  EXPECT_STREQ(tds::codePageOf(*wire::collationNamed("Korean_Wansung_CI_AS")), "CP949");
}

}  // namespace
