// The result grid on its own: the classic control's members, the fixed row kept as the header,
// binding that adopts a data source instead of copying it, and selecting and copying rows.
#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QtTest>
#include <memory>

#include "db/data_source.h"
#include "platform/flex_grid.h"
#include "platform/run_time_error.h"

namespace {

using Cells = std::vector<std::optional<std::string>>;
using SourcePtr = std::shared_ptr<const db::DataSource>;

std::shared_ptr<const db::DataSource> oneColumn(Cells cells) {
  return std::make_shared<const db::DataSource>(std::vector<std::string>{"sm"}, std::move(cells));
}

QStringList column0(const platform::FlexGrid& grid) {
  QStringList texts;
  for (int row = 0; row < grid.rows(); ++row) texts << grid.text(row, 0);
  return texts;
}

// The operations the result grid goes through after each check run.
void fillAsResult(platform::FlexGrid& grid, std::shared_ptr<const db::DataSource> source) {
  grid.setFixedRows(0);
  grid.setFixedCols(0);
  grid.setCols(4);
  grid.setColWidth(0, 40000);
  grid.setColWidth(1, 40000);
  grid.setDataSource(std::move(source));
  grid.addItem(QStringLiteral("有问题的记录 "), 0);
  if (grid.rows() == 1) grid.addItem(QString(), 1);
  grid.setFixedRows(1);
}

// One user gesture on a grid row: a click (with modifiers) on grid row N, where row 0 is the
// fixed row, or a key.
struct Gesture {
  int row = -1;  // -1: a key
  Qt::KeyboardModifiers modifiers;
  QKeySequence key;
};

Gesture click(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  return {row, modifiers, {}};
}
Gesture key(QKeySequence sequence) { return {-1, Qt::NoModifier, sequence}; }

// Where grid row `row` is, and the widget that receives clicks there.
std::pair<QWidget*, QPoint> rowSpot(platform::FlexGrid& grid, int row) {
  if (row == 0) {
    QHeaderView* header = grid.horizontalHeader();
    return {header->viewport(), QPoint(20, header->height() / 2)};
  }
  const QRect cell = grid.visualRect(grid.model()->index(row - 1, 0));
  return {grid.viewport(), QPoint(20, cell.center().y())};
}

void perform(platform::FlexGrid& grid, const Gesture& g) {
  if (g.row < 0) {
    QTest::keySequence(&grid, g.key);
    return;
  }
  auto [widget, spot] = rowSpot(grid, g.row);
  QTest::mouseClick(widget, Qt::LeftButton, g.modifiers, spot);
}

}  // namespace

Q_DECLARE_METATYPE(SourcePtr)
Q_DECLARE_METATYPE(std::vector<Gesture>)

class FlexGridTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    grid_ = std::make_unique<platform::FlexGrid>();
    tester_ = std::make_unique<QAbstractItemModelTester>(
        grid_->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
  }
  void cleanup() {
    tester_.reset();
    grid_.reset();
  }

  void startsLikeTheClassicControl() {
    QCOMPARE(grid_->rows(), 2);
    QCOMPARE(grid_->cols(), 2);
    QCOMPARE(grid_->fixedRows(), 1);
    QCOMPARE(grid_->fixedCols(), 1);
    QVERIFY(grid_->verticalHeader()->isHidden());
  }

  void resultRows_data() {
    QTest::addColumn<SourcePtr>("source");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("empty result: header and one empty row")
        << oneColumn({}) << QStringList{"有问题的记录 ", ""};
    QTest::newRow("one line, no empty row")
        << oneColumn({"a"}) << QStringList{"有问题的记录 ", "a"};
    QTest::newRow("lines in source order, NULL as empty")
        << oneColumn({"第一", std::nullopt, "", "第四"})
        << QStringList{"有问题的记录 ", "第一", "", "", "第四"};
    QTest::newRow("no columns at all") << std::make_shared<const db::DataSource>(
        std::vector<std::string>{}, Cells{}) << QStringList{"有问题的记录 ", ""};
  }
  void resultRows() {
    QFETCH(SourcePtr, source);
    QFETCH(QStringList, expected);
    fillAsResult(*grid_, source);
    QCOMPARE(column0(*grid_), expected);
    QCOMPARE(grid_->fixedRows(), 1);
    QCOMPARE(grid_->fixedCols(), 0);
    QCOMPARE(grid_->colWidth(0), 40000);
    QCOMPARE(grid_->horizontalHeader()->sectionSize(0), 2667);
  }

  // The fixed row is the view's header: it cannot scroll away, and the model's rows start
  // below it.
  void fixedRowIsTheHeader() {
    fillAsResult(*grid_, oneColumn({"x", "y"}));
    QAbstractItemModel& model = *grid_->model();
    QVERIFY(!grid_->horizontalHeader()->isHidden());
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("有问题的记录 "));
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("x"));

    grid_->setFixedRows(0);
    QVERIFY(grid_->horizontalHeader()->isHidden());
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("有问题的记录 "));
  }

  void addItemInsertsAndShifts_data() {
    QTest::addColumn<int>("fixedRows");
    QTest::newRow("no fixed row") << 0;
    QTest::newRow("one fixed row") << 1;
  }
  void addItemInsertsAndShifts() {
    QFETCH(int, fixedRows);
    grid_->setFixedRows(fixedRows);
    grid_->setDataSource(oneColumn({"b", "d"}));
    grid_->addItem("c", 1);
    grid_->addItem("e", 3);
    grid_->addItem("a", 0);
    grid_->addItem("c2", 3);
    QCOMPARE(column0(*grid_), (QStringList{"a", "b", "c", "c2", "d", "e"}));
    QCOMPARE(grid_->text(2, 1), QString());
    QCOMPARE(grid_->text(6, 0), QString());
  }

  void addItemOutsideTheGridFails_data() {
    QTest::addColumn<int>("index");
    QTest::newRow("negative") << -1;
    QTest::newRow("past the end") << 3;
  }
  void addItemOutsideTheGridFails() {
    QFETCH(int, index);
    grid_->setDataSource(oneColumn({"a", "b"}));
    QVERIFY_THROWS_EXCEPTION(platform::RunTimeError,
                             grid_->addItem("x", static_cast<int16_t>(index)));
    QCOMPARE(grid_->rows(), 2);
  }

  // A second binding drops the rows of the first, inserted ones included.
  void rebindingReplacesEverything() {
    fillAsResult(*grid_, oneColumn({"old1", "old2", "old3"}));
    fillAsResult(*grid_, oneColumn({"new"}));
    QCOMPARE(column0(*grid_), (QStringList{"有问题的记录 ", "new"}));
  }

  void bindingAdoptsTheSourceAndKeepsIt() {
    Cells cells;
    for (int i = 0; i < 100000; ++i) cells.emplace_back("line " + std::to_string(i));
    auto source = oneColumn(std::move(cells));
    fillAsResult(*grid_, source);
    QCOMPARE(source.use_count(), 2L);  // shared, not copied
    source.reset();
    QCOMPARE(grid_->rows(), 100001);
    QCOMPARE(grid_->model()->rowCount(), 100000);
    QCOMPARE(grid_->text(1, 0), QStringLiteral("line 0"));
    QCOMPARE(grid_->text(100000, 0), QStringLiteral("line 99999"));
    grid_->scrollToBottom();
    QCOMPARE(grid_->model()->index(99999, 0).data().toString(), QStringLiteral("line 99999"));
  }

  void columnsFollowTheSource() {
    grid_->setCols(4);
    grid_->setColWidth(0, 1500);
    grid_->setDataSource(std::make_shared<const db::DataSource>(
        std::vector<std::string>{"a", "b"}, Cells{"1", "2", "3", std::nullopt}));
    QCOMPARE(grid_->cols(), 2);
    QCOMPARE(grid_->colWidth(0), 1500);
    QCOMPARE(grid_->text(1, 0), QStringLiteral("3"));
    QCOMPARE(grid_->text(1, 1), QString());
    QVERIFY_THROWS_EXCEPTION(platform::RunTimeError, grid_->setColWidth(2, 100));
  }

  // Rows are selected as in a spreadsheet, and Ctrl+C puts them on the clipboard as lines in
  // grid order, the fixed row only when it is selected.
  void selectedRowsAreCopiedAsLines_data() {
    QTest::addColumn<std::vector<Gesture>>("gestures");
    QTest::addColumn<QString>("copied");
    const auto shift = Qt::ShiftModifier;
    const auto ctrl = Qt::ControlModifier;
    QTest::newRow("one click") << std::vector{click(2)} << "b";
    QTest::newRow("Shift extends") << std::vector{click(1), click(3, shift)} << "a\nb\n";
    QTest::newRow("Ctrl adds, grid order kept")
        << std::vector{click(4), click(1, ctrl)} << "a\nd";
    QTest::newRow("Ctrl removes") << std::vector{click(1), click(2, shift), click(1, ctrl)} << "b";
    QTest::newRow("a new click starts afresh") << std::vector{click(1), click(4)} << "d";
    QTest::newRow("Ctrl+A takes every row and the fixed row")
        << std::vector{key(QKeySequence::SelectAll)} << "有问题的记录 \na\nb\n\nd";
    QTest::newRow("the fixed row alone") << std::vector{click(0)} << "有问题的记录 ";
    QTest::newRow("Shift from the fixed row")
        << std::vector{click(0), click(2, shift)} << "有问题的记录 \na\nb";
    QTest::newRow("Shift up to the fixed row")
        << std::vector{click(2), click(0, shift)} << "有问题的记录 \na\nb";
    QTest::newRow("Ctrl adds the fixed row") << std::vector{click(4), click(0, ctrl)}
                                            << "有问题的记录 \nd";
    QTest::newRow("a click on a row drops the fixed row") << std::vector{click(0), click(2)}
                                                          << "b";
    QTest::newRow("arrow keys move the selection") << std::vector{click(1), key(Qt::Key_Down)}
                                                   << "b";
    QTest::newRow("Shift and arrow extend")
        << std::vector{click(1), key(QKeySequence(Qt::ShiftModifier | Qt::Key_Down))} << "a\nb";
    QTest::newRow("nothing selected leaves the clipboard alone")
        << std::vector<Gesture>{} << "before";
  }
  void selectedRowsAreCopiedAsLines() {
    QFETCH(std::vector<Gesture>, gestures);
    QFETCH(QString, copied);
    fillAsResult(*grid_, oneColumn({"a", "b", std::nullopt, "d"}));
    grid_->resize(400, 200);
    grid_->show();
    QVERIFY(QTest::qWaitForWindowExposed(grid_.get()));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    for (const Gesture& g : gestures) perform(*grid_, g);
    QTest::keySequence(grid_.get(), QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
    // Selecting changes nothing of the content.
    QCOMPARE(column0(*grid_), (QStringList{"有问题的记录 ", "a", "b", "", "d"}));
  }

  // Right-click: the grid's own menu; 复制 copies the selection, a click on an unselected row
  // first selects that row.
  void rightClickMenuCopies() {
    fillAsResult(*grid_, oneColumn({"a", "b", "c"}));
    grid_->resize(400, 200);
    grid_->show();
    QVERIFY(QTest::qWaitForWindowExposed(grid_.get()));
    perform(*grid_, click(1));
    QStringList seen;
    QTimer::singleShot(0, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      for (QAction* action : menu->actions()) {
        seen << action->text();
        if (action->text() == QStringLiteral("复制(&C)")) action->trigger();
      }
      menu->close();
    });
    auto [viewport, spot] = rowSpot(*grid_, 3);
    QTest::mousePress(viewport, Qt::RightButton, Qt::NoModifier, spot);
    QContextMenuEvent request(QContextMenuEvent::Mouse, spot, viewport->mapToGlobal(spot));
    QApplication::sendEvent(viewport, &request);
    QTest::mouseRelease(viewport, Qt::RightButton, Qt::NoModifier, spot);
    QCOMPARE(seen, (QStringList{"复制(&C)", "全选(&A)"}));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("c"));
  }

  // Several columns: cells joined by tabs, the empty ones at the end left out.
  void copiedLinesJoinCellsByTabs() {
    grid_->setDataSource(std::make_shared<const db::DataSource>(
        std::vector<std::string>{"a", "b", "c"}, Cells{"1", std::nullopt, "3", "4", "", std::nullopt}));
    grid_->setFixedRows(0);
    grid_->selectAll();
    QCOMPARE(grid_->selectedLines(), QStringLiteral("1\t\t3\n4"));
  }

  void cellsAreReadOnly() {
    fillAsResult(*grid_, oneColumn({"a"}));
    const QModelIndex cell = grid_->model()->index(0, 0);
    QVERIFY(!(grid_->model()->flags(cell) & Qt::ItemIsEditable));
    QVERIFY(!grid_->model()->setData(cell, "b"));
    QCOMPARE(grid_->text(1, 0), QStringLiteral("a"));
  }

 private:
  std::unique_ptr<platform::FlexGrid> grid_;
  std::unique_ptr<QAbstractItemModelTester> tester_;
};

QTEST_MAIN(FlexGridTest)
#include "flex_grid_test.moc"
