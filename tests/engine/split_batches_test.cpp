// splitBatches against sqlcmd's rule: a line holding only GO, in any case, blanks around.

#include <gtest/gtest.h>

#include "engine/engine.h"

namespace {

struct Case {
  const char* script;
  std::vector<std::string> batches;
};

TEST(SplitBatches, SplitsAtLinesHoldingOnlyGo) {
  const Case cases[] = {
      {"select 1\nGO\nselect 2\n", {"select 1\n", "select 2\n"}},
      {"select 1\r\n  go  \r\nselect 2", {"select 1\r\n", "select 2\n"}},
      {"select 1\n\tGo\n\nGO\n", {"select 1\n"}},
      {"select 'GO'\ngo 5\nselect 1 -- GO\n", {"select 'GO'\ngo 5\nselect 1 -- GO\n"}},
      {"create table good(x int)\nGOOD\n", {"create table good(x int)\nGOOD\n"}},
      {"", {}},
      {"GO\nGO\n", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(engine::splitBatches(c.script), c.batches) << c.script;
  }
}

}  // namespace
