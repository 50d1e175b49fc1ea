// The result grid's model and view.
//
// The model shows the grid's state, platform::GridState, which the Win32 grid draws from too.
// With FixedRows 1 the model shows grid row 0 as the horizontal header, which keeps it in place
// while the other rows scroll; the header takes part in row selection as grid row 0.
#include "platform/flex_grid.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "platform/fonts.h"
#include "platform/grid_state.h"
#include "platform/run_time_error.h"
#include "platform/twips.h"

namespace platform {

class FlexGridModel : public QAbstractTableModel {
 public:
  explicit FlexGridModel(QObject* parent) : QAbstractTableModel(parent) {}

  GridState state;
  QBrush fixedBrush;

  int headerRows() const { return state.headerRows(); }
  QString gridText(int row, int col) const { return QString::fromStdString(state.text(row, col)); }
  int modelRows() const { return std::max(state.rows() - headerRows(), 0); }

  void insert(const QString& text, std::int16_t index) {
    const bool intoHeader = headerRows() == 1 && index == 0;
    // A row inserted at the fixed row pushes the old one (if any) into the first model row.
    const bool rowAppears = !(intoHeader && state.rows() == 0);
    const int modelRow = intoHeader ? 0 : index - headerRows();
    if (rowAppears) beginInsertRows({}, modelRow, modelRow);
    state.addItem(text.toStdString(), index);
    if (rowAppears) endInsertRows();
    if (intoHeader && state.cols() > 0) emit headerDataChanged(Qt::Horizontal, 0, state.cols() - 1);
  }

  // Every other change redraws the whole grid: it happens a few times per check run.
  template <class Change>
  void reset(Change&& change) {
    beginResetModel();
    change();
    endResetModel();
  }

  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : modelRows();
  }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : state.cols();
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    const int row = index.row() + headerRows();
    switch (role) {
      case Qt::DisplayRole:
        return gridText(row, index.column());
      case Qt::BackgroundRole:
        if (row < state.fixedRows || index.column() < state.fixedCols) return fixedBrush;
        return {};
      default:
        return {};
    }
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || headerRows() == 0) return {};
    return gridText(0, section);
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
  }
};

// The fixed row, drawn as the horizontal header: a click selects it as a row, with Shift and
// Ctrl as on the other rows, and it is highlighted while selected.
class FixedRowHeader : public QHeaderView {
 public:
  explicit FixedRowHeader(FlexGrid* grid) : QHeaderView(Qt::Horizontal, grid), grid_(grid) {
    // The right-click menu is the grid's.
    setContextMenuPolicy(Qt::NoContextMenu);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton ||
        (event->button() == Qt::RightButton && !grid_->fixedRowSelected_)) {
      grid_->pressFixedRow(event->button() == Qt::LeftButton ? event->modifiers()
                                                             : Qt::NoModifier);
    }
    event->accept();
  }
  void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
  void mouseMoveEvent(QMouseEvent* event) override { event->accept(); }
  void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }

  void paintSection(QPainter* painter, const QRect& rect, int section) const override {
    if (!grid_->fixedRowSelected_) {
      QHeaderView::paintSection(painter, rect, section);
      return;
    }
    painter->fillRect(rect, palette().highlight());
    painter->setPen(palette().color(QPalette::HighlightedText));
    const QString text = model()->headerData(section, Qt::Horizontal).toString();
    painter->drawText(rect.adjusted(4, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
  }

 private:
  FlexGrid* grid_;
};

FlexGrid::FlexGrid(QWidget* parent) : QTableView(parent), model_(new FlexGridModel(this)) {
  setFont(songFont(9, false));
  model_->fixedBrush = palette().button();
  setHorizontalHeader(new FixedRowHeader(this));
  setModel(model_);
  // Whole rows are selected, by click, Shift, Ctrl and Ctrl+A, and copied as lines.
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  connect(model_, &QAbstractItemModel::modelReset, this, [this] { selectFixedRow(false); });
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setTabKeyNavigation(false);
  setWordWrap(false);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setStretchLastSection(false);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  horizontalHeader()->setFixedHeight(verticalHeader()->defaultSectionSize());
  applyLayout();
}

FlexGrid::~FlexGrid() = default;

void FlexGrid::setFixedRows(int count) {
  model_->reset([&] { model_->state.fixedRows = std::max(count, 0); });
  applyLayout();
}

int FlexGrid::fixedRows() const { return model_->state.fixedRows; }

void FlexGrid::setFixedCols(int count) {
  model_->reset([&] { model_->state.fixedCols = std::max(count, 0); });
  applyLayout();
}

int FlexGrid::fixedCols() const { return model_->state.fixedCols; }

void FlexGrid::setCols(int count) {
  model_->reset([&] { model_->state.setCols(count); });
  applyLayout();
}

int FlexGrid::cols() const { return model_->state.cols(); }

void FlexGrid::setColWidth(int col, int twips) {
  model_->state.setColWidth(col, twips);
  applyLayout();
}

int FlexGrid::colWidth(int col) const {
  const int twips = model_->state.colWidth(col);
  return twips >= 0 ? twips : pixelsToTwips(horizontalHeader()->defaultSectionSize());
}

int FlexGrid::rows() const { return model_->state.rows(); }

void FlexGrid::addItem(const QString& text, int16_t index) {
  // Checked before the model announces the new row to its views.
  if (index < 0 || index > rows()) throw RunTimeError(GridState::kErrInvalidRow, "无效的 Row 值");
  // A row inserted at the fixed row replaces the selected one's text.
  if (index == 0) selectFixedRow(false);
  model_->insert(text, index);
}

void FlexGrid::setDataSource(std::shared_ptr<const platform::GridSource> source) {
  model_->reset([&] { model_->state.setDataSource(std::move(source)); });
  applyLayout();
}

QString FlexGrid::text(int row, int col) const { return model_->gridText(row, col); }

QString FlexGrid::selectedLines() const {
  std::vector<int> lines;
  if (fixedRowSelected_) lines.push_back(0);
  QModelIndexList rows = selectionModel()->selectedRows();
  std::sort(rows.begin(), rows.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  for (const QModelIndex& index : rows) lines.push_back(index.row() + model_->headerRows());
  return QString::fromStdString(model_->state.copyText(lines));
}

void FlexGrid::copy() {
  if (!fixedRowSelected_ && !selectionModel()->hasSelection()) return;
  QGuiApplication::clipboard()->setText(selectedLines());
}

void FlexGrid::selectAll() {
  QTableView::selectAll();
  selectFixedRow(model_->headerRows() == 1);
}

void FlexGrid::selectFixedRow(bool selected) {
  if (fixedRowSelected_ == selected) return;
  fixedRowSelected_ = selected;
  horizontalHeader()->viewport()->update();
}

void FlexGrid::pressFixedRow(Qt::KeyboardModifiers modifiers) {
  setFocus(Qt::MouseFocusReason);
  if (modifiers & Qt::ControlModifier) {
    selectFixedRow(!fixedRowSelected_);
    return;
  }
  QItemSelectionModel* selection = selectionModel();
  const QModelIndex first = model_->index(0, 0);
  if ((modifiers & Qt::ShiftModifier) && currentIndex().isValid() && first.isValid()) {
    // From the current row up to the fixed row.
    selection->select(QItemSelection(first, currentIndex()),
                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  } else {
    selection->clearSelection();
    // Shift on a row below then extends from the first row under the fixed one.
    if (first.isValid()) selection->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    fixedRowAnchor_ = true;
  }
  selectFixedRow(true);
}

QItemSelectionModel::SelectionFlags FlexGrid::selectionCommand(const QModelIndex& index,
                                                               const QEvent* event) const {
  QItemSelectionModel::SelectionFlags command = QTableView::selectionCommand(index, event);
  if (command & QItemSelectionModel::Clear) {
    const bool extending = event && event->isInputEvent() &&
                           (static_cast<const QInputEvent*>(event)->modifiers() & Qt::ShiftModifier);
    // A plain click or move starts a new selection; Shift from the fixed row keeps it. The base
    // class decides here, in a const member, what every click and key does to the selection.
    auto* self = const_cast<FlexGrid*>(this);
    if (!(extending && fixedRowAnchor_)) {
      self->selectFixedRow(false);
      self->fixedRowAnchor_ = false;
    }
  }
  return command;
}

void FlexGrid::addMenuAction(QAction* action) { menuActions_.append(action); }

void FlexGrid::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    copy();
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

void FlexGrid::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* copyAction = menu.addAction(QStringLiteral("复制(&C)"), this, &FlexGrid::copy);
  copyAction->setShortcut(QKeySequence::Copy);
  copyAction->setEnabled(fixedRowSelected_ || selectionModel()->hasSelection());
  QAction* selectAllAction = menu.addAction(QStringLiteral("全选(&A)"), this, &FlexGrid::selectAll);
  selectAllAction->setShortcut(QKeySequence::SelectAll);
  for (QAction* action : menuActions_) menu.addAction(action);
  menu.exec(event->globalPos());
  event->accept();
}

void FlexGrid::applyLayout() {
  horizontalHeader()->setVisible(model_->headerRows() == 1);
  for (int col = 0; col < cols(); ++col) {
    const int twips = model_->state.colWidth(col);
    horizontalHeader()->resizeSection(
        col, twips >= 0 ? twipsToPixels(twips) : horizontalHeader()->defaultSectionSize());
  }
}

}  // namespace platform
