// The window "超长数据明细" against the stand-in loaded with the demo pair of long values: opened
// from the result grid's menu after a check, its progress line while a column is slowed down by
// WAITFOR, 取消 during that column, a time-out that lets the rest go on, the grid's cells and
// copy, and the CSV file. The account sets are the same afterwards.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "check/frm_data_look.h"
#include "check/frm_update.h"
#include "devserver_process.h"
#include "gui_check_support.h"
#include "platform/flex_grid.h"
#include "startup/mod_login.h"

using namespace guicheck;

namespace {

const std::string kProblem = "AIS20240102";
const std::string kNormal = "AIS20240101";

std::string demo(const char* file) { return testsupport::testsSourceDir() + "/../demo/" + file; }

check::ColumnPlan slowNote(const std::string& problemDb, const check::LongerColumn& column) {
  check::ColumnPlan plan = check::planColumn(problemDb, column);
  if (column.table == "t_note") plan.countStatement = "waitfor delay '00:00:30' " + plan.countStatement;
  return plan;
}

// The settings the check window gives, but t_note's count waits 30 s on the server first.
core::DataLookRun::Settings slowNoteSettings() {
  core::DataLookRun::Settings settings;
  settings.connectionString = modLogin::BuildConnectString(kProblem);
  settings.problemDb = kProblem;
  settings.normalDb = kNormal;
  settings.plan = slowNote;
  return settings;
}

// The row of `table`.`column` in the window's grid, from its 超长行数 on; empty when absent.
QStringList gridRow(const platform::FlexGrid& grid, const QString& table, const QString& column) {
  for (int row = 1; row < grid.rows(); ++row) {
    if (grid.text(row, 0) == table && grid.text(row, 1) == column)
      return {grid.text(row, 4), grid.text(row, 5), grid.text(row, 6)};
  }
  return {};
}

bool waitEnded(frmDataLook& window, int ms) {
  return QTest::qWaitFor([&] { return !window.running(); }, ms);
}

}  // namespace

class DataLookWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    server_ = std::make_unique<testsupport::DevServerProcess>(
        kPassword, std::vector<std::string>{demo("01_kvsystem.sql"), demo("04_long_values.sql")});
    before_ = databaseSnapshot(server_->dataSource());
    logIn(server_->dataSource());
  }

  void theMenuActionOpensTheWindowAfterACheckWithColumnLines() {
    frmUpdate& main = frmUpdate::instance();
    QAction* action = main.dataLookAction();
    QVERIFY(!action->isEnabled());
    // Both sides the same: the version line only, no column line.
    typeInto(main.comboYSdata(), QString::fromStdString(kNormal), 0);
    typeInto(main.comboDatabase(), QString::fromStdString(kNormal), 0);
    QTest::mouseClick(main.findChild<QPushButton*>(QStringLiteral("cmdUpdate")), Qt::LeftButton);
    QVERIFY(!action->isEnabled());
    typeInto(main.comboYSdata(), QString::fromStdString(kProblem), 0);
    QTest::mouseClick(main.findChild<QPushButton*>(QStringLiteral("cmdUpdate")), Qt::LeftButton);
    QVERIFY(action->isEnabled());

    action->trigger();
    auto* window = main.findChild<frmDataLook*>();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QCOMPARE(window->windowTitle(), QStringLiteral("超长数据明细"));
    QVERIFY(waitEnded(*window, 30000));
    platform::FlexGrid& grid = *window->grid();
    QCOMPARE(grid.fixedRows(), 1);
    QCOMPARE(grid.rows(), 9);
    const QStringList header = {"表名", "字段名", "问题账套长度", "正常账套长度", "超长行数", "最长数据长度", "示例"};
    for (int col = 0; col < 7; ++col) QCOMPARE(grid.text(0, col), header[col]);
    QCOMPARE(gridRow(grid, "t_voucher", "fexplanation").mid(0, 2), QStringList({"2", "280"}));
    QCOMPARE(gridRow(grid, "t_account", "fname"), QStringList({"0", "", ""}));
    QCOMPARE(gridRow(grid, "t_stock", "fdate"), QStringList({"无法判断", "", ""}));
    QCOMPARE(window->progressLabel()->text(), QStringLiteral("检查完毕：8 个字段。"));
    QCOMPARE(window->progressBar()->value(), 8);

    // Copies like the result grid: the selected rows, cells joined by tabs.
    grid.selectAll();
    grid.copy();
    const QStringList lines = QApplication::clipboard()->text().split('\n');
    QCOMPARE(lines.value(0), header.join('\t'));
    QVERIFY(lines.contains(QStringLiteral("t_note\tfnote\t50\t20\t1\t30\tnnnnnnnnnnnnnnnnnnnn")));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("明细.csv"));
    QVERIFY(window->saveCsv(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF表名,字段名,"));
    QVERIFY(bytes.contains("t_customer,fname,200,80,1,82,fcode=C001："));
    window->close();
  }

  void cancelStopsTheSlowColumn() {
    frmDataLook window(slowNoteSettings());
    window.show();
    window.startRun();
    QVERIFY(QTest::qWaitFor([&] { return window.progressLabel()->text().endsWith("：t_note.fnote"); }, 20000));
    QVERIFY(window.progressLabel()->text().startsWith(QStringLiteral("正在检查 ")));
    QVERIFY(window.cmdCancel()->isEnabled());
    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(window.cmdCancel(), Qt::LeftButton);
    QVERIFY(waitEnded(window, 10000));
    QVERIFY2(timer.elapsed() < 10000, "the cancel waited for the statement");
    QVERIFY(QTest::qWaitFor([&] { return window.progressLabel()->text().startsWith(QStringLiteral("已取消")); }, 5000));
    QCOMPARE(gridRow(*window.grid(), "t_note", "fnote").value(0), QStringLiteral("已取消"));
    QVERIFY(!window.cmdCancel()->isEnabled());
    QVERIFY(window.cmdRerun()->isEnabled());
  }

  void aTimedOutColumnSaysSoAndTheRestGoOn() {
    frmDataLook window(slowNoteSettings());
    QCOMPARE(window.timeoutBox()->value(), 60);
    window.timeoutBox()->setValue(1);
    window.show();
    QSignalSpy ended(&window, &frmDataLook::runEnded);
    window.startRun();
    QVERIFY(ended.wait(30000));
    QCOMPARE(window.grid()->rows(), 9);
    QCOMPARE(gridRow(*window.grid(), "t_note", "fnote").value(0), QStringLiteral("超时（1 秒）"));
    QCOMPARE(gridRow(*window.grid(), "t_balance", "famount").mid(0, 2), QStringList({"2", "17"}));
  }

  void cleanupTestCase() {
    QCOMPARE(databaseSnapshot(server_->dataSource()), before_);
    frmUpdate::resetInstance();
  }

 private:
  std::unique_ptr<testsupport::DevServerProcess> server_;
  QStringList before_;
};

QTEST_MAIN(DataLookWindowTest)
#include "data_look_window_test.moc"
