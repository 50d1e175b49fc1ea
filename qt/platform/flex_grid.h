// The result grid: a table view with the members of the classic flex grid that the check
// window uses, in its terms (rows and columns counted from 0, widths in twips).
//
// Row 0 is a fixed row when FixedRows is 1 and then stays at the top while the rows below it
// scroll. A bound data source is adopted, not copied; rows inserted with addItem are kept
// beside it. Cells are read-only. Rows are selected as in a spreadsheet (click, Shift, Ctrl,
// Ctrl+A; the fixed row too, by a click on it) and Ctrl+C or the right-click 复制 puts the
// selected rows on the clipboard as lines, in grid order, cells separated by tabs. Left out:
// editing, merging, sorting, per-cell formatting.
#pragma once

#include <QList>
#include <QTableView>
#include <cstdint>
#include <memory>

#include "platform/grid_source.h"

class QAction;

namespace platform {

class FlexGridModel;

class FlexGrid : public QTableView {
  Q_OBJECT

 public:
  explicit FlexGrid(QWidget* parent = nullptr);
  ~FlexGrid() override;

  // Starts as the classic control does: 2 rows, 2 columns, one fixed row and one fixed column.
  void setFixedRows(int count);
  int fixedRows() const;
  void setFixedCols(int count);
  int fixedCols() const;
  // Columns added by a larger count start empty, at the default width.
  void setCols(int count);
  int cols() const;
  void setColWidth(int col, int twips);
  int colWidth(int col) const;  // twips
  int rows() const;             // every row, fixed rows included

  // Inserts a row at `index` (0 to rows()) with `text` in its first cell; the rows from
  // `index` on move down. Throws platform::RunTimeError for an index outside that range.
  void addItem(const QString& text, int16_t index);

  // Replaces every row with one row per record, from row 0, the record's values from column 0;
  // the column count becomes the source's (at least 1). NULL shows as an empty cell. The grid
  // shares `source` and keeps it until the next binding.
  void setDataSource(std::shared_ptr<const platform::GridSource> source);

  // The text of a cell, fixed rows included; "" outside the grid.
  QString text(int row, int col) const;

  // The selected rows as they are copied: one line per row in grid order, the fixed row first
  // when it is selected; a row's cells joined by tabs, trailing empty cells left out.
  QString selectedLines() const;
  // Puts selectedLines() on the clipboard; does nothing while no row is selected.
  void copy();
  // Every row, the fixed row included.
  void selectAll() override;
  // Shows `action` in the right-click menu after 复制 and 全选; its owner keeps it and decides
  // when it is enabled.
  void addMenuAction(QAction* action);

 protected:
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event) const override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  friend class FixedRowHeader;
  void applyLayout();
  void selectFixedRow(bool selected);
  void pressFixedRow(Qt::KeyboardModifiers modifiers);

  FlexGridModel* model_;  // owned through Qt's parent chain
  QList<QAction*> menuActions_;
  // The fixed row is not a row of the view's selection model; its selection is kept here.
  bool fixedRowSelected_ = false;
  bool fixedRowAnchor_ = false;  // the last plain click was on the fixed row
};

}  // namespace platform
