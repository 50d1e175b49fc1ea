// The grid's content as both shells copy it: cells by tabs, rows by newlines, empty cells at a
// row's end left out, inserted rows and NULL cells where they fall.
#include "platform/grid_state.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

class Table : public platform::GridSource {
 public:
  std::size_t rowCount() const override { return 3; }
  std::size_t columnCount() const override { return 3; }
  const std::optional<std::string>& value(std::size_t row, std::size_t col) const override {
    return cells_[row * 3 + col];
  }

 private:
  std::vector<std::optional<std::string>> cells_ = {
      "表名", "字段名", "示例",
      "t_a", std::nullopt, "x",
      "t_b", "fname", std::nullopt,
  };
};

TEST(GridStateCopy, RowsAsTabbedLines) {
  platform::GridState grid;
  grid.setDataSource(std::make_shared<Table>());
  grid.addItem("有问题的记录 ", 1);
  struct Case {
    std::vector<int> rows;
    std::string text;
  } cases[] = {
      {{0}, "表名\t字段名\t示例"},
      {{1}, "有问题的记录 "},          // an inserted row has only its first cell
      {{2}, "t_a\t\tx"},               // NULL inside the row stays an empty cell
      {{3}, "t_b\tfname"},             // NULL at the end is left out
      {{3, 0}, "t_b\tfname\n表名\t字段名\t示例"},
      {{}, ""},
      {{9}, ""},                       // outside the grid
  };
  for (const Case& c : cases) EXPECT_EQ(grid.copyText(c.rows), c.text) << c.rows.size();
}

}  // namespace
