// The grid's content; see grid_state.h.
#include "platform/grid_state.h"

#include <algorithm>

#include "platform/run_time_error.h"

namespace platform {

void GridState::setCols(int count) { widths_.resize(static_cast<std::size_t>(std::max(count, 0)), -1); }

void GridState::setColWidth(int col, int twips) {
  if (col < 0 || col >= cols()) throw RunTimeError(kErrInvalidCol, "无效的 Col 值");
  widths_[static_cast<std::size_t>(col)] = twips;
}

int GridState::colWidth(int col) const {
  if (col < 0 || col >= cols()) throw RunTimeError(kErrInvalidCol, "无效的 Col 值");
  return widths_[static_cast<std::size_t>(col)];
}

int GridState::baseRows() const {
  return source_ ? static_cast<int>(source_->rowCount()) : blankRows_;
}

int GridState::rows() const { return baseRows() + static_cast<int>(added_.size()); }

std::string GridState::text(int row, int col) const {
  if (row < 0 || row >= rows() || col < 0 || col >= cols()) return {};
  auto it = std::lower_bound(added_.begin(), added_.end(), row,
                             [](const AddedRow& a, int r) { return a.row < r; });
  if (it != added_.end() && it->row == row) return col == 0 ? it->text : std::string();
  if (!source_) return {};
  const auto base = static_cast<std::size_t>(row - (it - added_.begin()));
  if (static_cast<std::size_t>(col) >= source_->columnCount()) return {};
  const auto& value = source_->value(base, static_cast<std::size_t>(col));
  return value ? *value : std::string();
}

std::string GridState::copyText(const std::vector<int>& rows) const {
  std::string text;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i) text += '\n';
    int last = cols();
    while (last > 0 && this->text(rows[i], last - 1).empty()) --last;
    for (int col = 0; col < last; ++col) {
      if (col) text += '\t';
      text += this->text(rows[i], col);
    }
  }
  return text;
}

void GridState::addItem(const std::string& text, std::int16_t index) {
  if (index < 0 || index > rows()) throw RunTimeError(kErrInvalidRow, "无效的 Row 值");
  auto it = std::lower_bound(added_.begin(), added_.end(), int{index},
                             [](const AddedRow& a, int r) { return a.row < r; });
  for (auto shifted = it; shifted != added_.end(); ++shifted) ++shifted->row;
  added_.insert(it, AddedRow{index, text});
}

void GridState::setDataSource(std::shared_ptr<const GridSource> source) {
  const std::size_t columns = source ? std::max<std::size_t>(source->columnCount(), 1) : 1;
  source_ = std::move(source);
  blankRows_ = 0;
  added_.clear();
  widths_.resize(columns, -1);
}

}  // namespace platform
