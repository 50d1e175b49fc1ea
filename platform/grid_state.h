// The result grid's content in the classic flex grid's terms, without a window toolkit: the
// bound data source (or, before any binding, blank rows), the rows inserted since, the fixed
// row and column counts and the column widths. A shell's grid control draws from it.
//
// A grid row is either one of the inserted rows or the next row of the source, so a cell is
// found with one binary search over the few inserted rows and no source row is ever copied.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/grid_source.h"

namespace platform {

class GridState {
 public:
  // The classic control's own error numbers for an index outside the grid.
  static constexpr long kErrInvalidRow = 30009;
  static constexpr long kErrInvalidCol = 30010;

  // Starts as the classic control does: 2 blank rows, 2 columns, one fixed row and column.
  int fixedRows = 1;
  int fixedCols = 1;

  int cols() const { return static_cast<int>(widths_.size()); }
  // Columns added by a larger count start at the default width.
  void setCols(int count);
  // Twips; throws RunTimeError for a column outside the grid.
  void setColWidth(int col, int twips);
  // Twips, or -1 for the shell's default width.
  int colWidth(int col) const;

  int rows() const;  // fixed rows included
  // 1 when row 0 is the fixed row shown as the header, else 0.
  int headerRows() const { return fixedRows >= 1 ? 1 : 0; }
  // UTF-8 text of a cell; "" for NULL and outside the grid.
  std::string text(int row, int col) const;
  // What copying `rows` puts on the clipboard, in the order given: a row's cells joined by tabs,
  // its empty cells at the end left out, the rows joined by newlines. Both shells copy this.
  std::string copyText(const std::vector<int>& rows) const;

  // Inserts a row at `index` (0 to rows()) with `text` in its first cell; throws RunTimeError
  // for an index outside that range.
  void addItem(const std::string& text, std::int16_t index);
  // One row per record from row 0; the column count becomes the source's (at least 1).
  void setDataSource(std::shared_ptr<const GridSource> source);

 private:
  struct AddedRow {
    int row;  // grid row, kept ascending
    std::string text;
  };
  int baseRows() const;

  std::vector<int> widths_ = {-1, -1};
  std::shared_ptr<const GridSource> source_;
  int blankRows_ = 2;
  std::vector<AddedRow> added_;
};

}  // namespace platform
