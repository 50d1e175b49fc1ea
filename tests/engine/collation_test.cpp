// The collation's fast paths against ICU itself: printable ASCII compared by rank must give
// the collator's answer for every pair, including case, punctuation, digits and prefixes.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/values/collation.h"

namespace {

int sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

TEST(Collation, AsciiFastPathAgreesWithIcu) {
  std::mt19937 random(20261218);
  const std::string alphabet = " !\"#$%&'()*+,-./09:;<=>?@AZ[\\]^_`az{|}~aAbB1-_.";
  auto word = [&] {
    std::string s(random() % 6, ' ');
    for (char& c : s) c = alphabet[random() % alphabet.size()];
    return s;
  };
  for (int i = 0; i < 20000; ++i) {
    std::string a = word(), b = i % 3 ? word() : a + word();
    ASSERT_EQ(sign(engine::compareCi(a, b)), sign(engine::compareCiIcu(a, b)))
        << "'" << a << "' vs '" << b << "'";
  }
}

TEST(Collation, ChineseByPinyinAfterLatin) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  } cases[] = {
      {"安徽", "北京", -1}, {"北京", "重庆", -1}, {"z", "啊", -1},    {"9", "a", -1},
      {"ABC", "abc  ", 0}, {"北京", "北京   ", 0}, {"成都", "重庆", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sign(engine::compareCi(c.a, c.b)), c.order) << c.a << " vs " << c.b;
    EXPECT_EQ(sign(engine::compareCi(c.b, c.a)), -c.order) << c.b << " vs " << c.a;
  }
  EXPECT_NE(engine::compareCi("é", "e"), 0);
  EXPECT_EQ(engine::compareCi("É", "é"), 0);
}

}  // namespace
