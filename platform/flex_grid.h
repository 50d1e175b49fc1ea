// The result grid: a table view with the members of the classic flex grid that the check
// window uses, in its terms (rows and columns counted from 0, widths in twips).
//
// Row 0 is a fixed row when FixedRows is 1 and then stays at the top while the rows below it
// scroll. A bound data source is adopted, not copied; rows inserted with addItem are kept
// beside it. Cells are read-only. Left out: editing, merging, sorting, per-cell formatting.
#pragma once

#include <QTableView>
#include <cstdint>
#include <memory>

namespace db {
class DataSource;
}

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
  void setDataSource(std::shared_ptr<const db::DataSource> source);

  // The text of a cell, fixed rows included; "" outside the grid.
  QString text(int row, int col) const;

 private:
  void applyLayout();

  FlexGridModel* model_;  // owned through Qt's parent chain
};

}  // namespace platform
