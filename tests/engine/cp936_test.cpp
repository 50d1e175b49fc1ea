// Code page 936 lengths against what the code page holds: every varchar a report writes is
// measured by them, and a wrong answer either truncates a line or lets one through too long.

#include <gtest/gtest.h>

#include <string>

#include "engine/values/cp936.h"

namespace {

constexpr size_t kNone = std::string::npos;

TEST(Cp936, LengthsAndRepertoire) {
  struct Case {
    const char* text;
    size_t ifRepresentable;
    size_t length;  // a character outside the code page counts as its '?'
  } cases[] = {
      {"", 0, 0},
      {"abc ", 4, 4},
      {"账套", 4, 4},
      {"表T12中c3的长度为100", 20, 20},
      {"é", 2, 2},                 // a pinyin letter the code page has
      {"aก", kNone, 2},            // Thai it lacks
      {"账\xF0\x9F\x98\x80", kNone, 3},  // beyond the BMP: never in it
      {"字段ก字段", kNone, 9},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(engine::cp936::lengthIfRepresentable(c.text), c.ifRepresentable) << c.text;
    EXPECT_EQ(engine::cp936::length(c.text), c.length) << c.text;
  }
}

}  // namespace
