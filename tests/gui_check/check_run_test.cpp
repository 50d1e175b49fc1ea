// Whole check runs against the stand-in server, driven through the login and check windows and
// read back from the grid's cells.
//
// Most cases share one server loaded with the account sets of fixtures/account_sets.sql; the
// variants of the installed-version table get a server of their own. Every case logs in afresh,
// so the lists and strNormalDb start as a login leaves them.
#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>
#include <optional>

#include "check/frm_update.h"
#include "devserver_process.h"
#include "error_box_reporter.h"
#include "gui_check_support.h"
#include "platform/flex_grid.h"
#include "startup/mod_login.h"

using namespace guicheck;

namespace {

const QString kHeader = QStringLiteral("有问题的记录 ");

std::string fixture(const char* name) {
  return testsupport::testsSourceDir() + "/gui_check/fixtures/" + name;
}

QString versionLine(const QString& installed, const QString& data) {
  return QStringLiteral("安装的版本为：%1，而您的帐套数据库的版本为：%2，请保证数据版本与环境版本一致。")
      .arg(installed, data);
}

QString columnLine(const QString& table, const QString& column, const QString& problemLength,
                   const QString& normalLength) {
  return QStringLiteral("与正常的账套对比，问题账套在%1表中字段名为：%2的字段长度为%3而正常账套中此字段的长度为%4")
      .arg(table, column, problemLength, normalLength);
}

// The lines of ProblemSet against NormalSet: longer columns only, with the problem side's
// spelling of names matched case-insensitively, nvarchar lengths in bytes.
const QStringList kProblemSetColumnLines = {
    columnLine("GL_accvouch", "cdigest", "200", "100"),
    columnLine("Customer", "CCUSNAME", "120", "98"),
    columnLine("Inventory", "cinvname", "510", "120"),
    columnLine("Memo", "ctext", "1200", "200"),
    columnLine("Memo", "iflag", "4", "2"),
    columnLine("Memo", "cbig", "8000", "1500"),
};

frmUpdate& window() { return frmUpdate::instance(); }

void pressCompare() {
  QTest::mouseClick(window().findChild<QPushButton*>(QStringLiteral("cmdUpdate")), Qt::LeftButton);
}

// Types both names (a user's usual way) and presses the compare button.
void runCheck(const QString& problem, const QString& normal) {
  typeInto(window().comboYSdata(), problem, 0);
  typeInto(window().comboDatabase(), normal, 0);
  pressCompare();
}

QString catalogOfLastConnection() {
  const std::string& text = modLogin::strConnect;
  const auto start = text.find(";Initial Catalog=");
  const auto end = text.find(";Data Source=");
  if (start == std::string::npos || end == std::string::npos) return QStringLiteral("<none>");
  const auto from = start + std::string(";Initial Catalog=").size();
  return QString::fromStdString(text.substr(from, end - from));
}

// Header first, then the version lines (one each, any order), then the column lines (any
// order): the result query has no ordering, but the version lines are inserted first.
void compareResult(const QStringList& rows, const QStringList& versionLines,
                   const QStringList& columnLines) {
  QVERIFY(!rows.isEmpty());
  QCOMPARE(rows[0], kHeader);
  if (versionLines.isEmpty() && columnLines.isEmpty()) {
    QCOMPARE(rows, (QStringList{kHeader, QString()}));
    return;
  }
  QCOMPARE(rows.size(), 1 + versionLines.size() + columnLines.size());
  QStringList versions = rows.mid(1, versionLines.size());
  QStringList columns = rows.mid(1 + versionLines.size());
  QStringList expectedVersions = versionLines;
  QStringList expectedColumns = columnLines;
  versions.sort();
  columns.sort();
  expectedVersions.sort();
  expectedColumns.sort();
  QCOMPARE(versions, expectedVersions);
  QCOMPARE(columns, expectedColumns);
}

}  // namespace

class CheckRunTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    server_ = std::make_unique<testsupport::DevServerProcess>(
        kPassword, std::vector<std::string>{fixture("kvsystem.sql"), fixture("account_sets.sql")});
    before_ = databaseSnapshot(server_->dataSource());
    QVERIFY(before_.contains(QStringLiteral("Canary row keep one")));
  }

  void init() {
    logIn(server_->dataSource());
    tester_ = std::make_unique<QAbstractItemModelTester>(
        window().MSHFlexGrid1()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
  }

  void cleanup() { tester_.reset(); }

  void loginLeavesBothListsFilledAndUnselected() {
    for (QComboBox* list : {window().comboDatabase(), window().comboYSdata()}) {
      QVERIFY(list->count() > 10);
      QCOMPARE(list->currentIndex(), -1);
      QCOMPARE(list->currentText(), QString());
      QVERIFY(list->findText(QStringLiteral("问题]'账套")) >= 0);
    }
    QCOMPARE(window().strNormalDb(), std::string());
  }

  void results_data() {
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("normal");
    QTest::addColumn<bool>("pickNormal");
    QTest::addColumn<QStringList>("versionLines");
    QTest::addColumn<QStringList>("columnLines");

    const QString installed = QStringLiteral("P8-Vestra10.6");
    QTest::newRow("longer columns only")
        << "ProblemSet" << "NormalSet" << false
        << QStringList{versionLine(installed, "Vestra10.3plus1")} << kProblemSetColumnLines;
    QTest::newRow("the other way round")
        << "NormalSet" << "ProblemSet" << true
        << QStringList{versionLine(installed, "Vestra10.3plus1")}
        << QStringList{columnLine("GL_accvouch", "cnote", "30", "10")};
    QTest::newRow("no version row: no version line")
        << "NoVersion" << "NormalSet" << false << QStringList{}
        << QStringList{columnLine("Memo", "ctext", "300", "200")};
    QTest::newRow("one line per matching column of the normal side, whatever its owner")
        << "NoVersion" << "TwoOwners" << false << QStringList{}
        << QStringList{columnLine("Memo", "ctext", "300", "200"),
                       columnLine("Memo", "ctext", "300", "100")};
    QTest::newRow("two version rows: two version lines")
        << "TwoVersions" << "NormalSet" << false
        << QStringList{versionLine(installed, "Orla2005"), versionLine(installed, "P8-Vestra10.8plus2")}
        << QStringList{};
    QTest::newRow("data code outside the table: NULL line")
        << "UnknownVersion" << "NormalSet" << false << QStringList{QString()}
        << QStringList{columnLine("Memo", "ctext", "250", "200")};
    QTest::newRow("equal editions still give the version line")
        << "SameEdition" << "NormalSet" << false << QStringList{versionLine(installed, installed)}
        << QStringList{};
    QTest::newRow("same database on both sides")
        << "ProblemSet" << "ProblemSet" << true
        << QStringList{versionLine(installed, "Vestra10.3plus1")} << QStringList{};
    QTest::newRow("empty result")
        << "NoVersion" << "NoVersion" << false << QStringList{} << QStringList{};
    QTest::newRow("names with brackets and quotes")
        << "问题]'账套" << "正常'账套]" << true << QStringList{versionLine(installed, "Vestra精算版")}
        << QStringList{columnLine("凭证]表", "摘要'", "80", "40")};
    QTest::newRow("a name that would end the statement early")
        << "Inj'];drop table Canary..keep--" << "Canary" << false
        << QStringList{versionLine(installed, "Vestra10.0")}
        << QStringList{columnLine("Memo", "ctext", "500", "10")};
  }
  void results() {
    QFETCH(QString, problem);
    QFETCH(QString, normal);
    QFETCH(bool, pickNormal);
    QFETCH(QStringList, versionLines);
    QFETCH(QStringList, columnLines);
    if (pickNormal) {
      pickWithMouse(window().comboDatabase(), normal);
      typeInto(window().comboYSdata(), problem, 0);
      pressCompare();
      QCOMPARE(catalogOfLastConnection().remove(QLatin1Char('"')), normal);
    } else {
      runCheck(problem, normal);
    }
    compareResult(gridColumn0(*window().MSHFlexGrid1()), versionLines, columnLines);
    QCOMPARE(window().MSHFlexGrid1()->fixedRows(), 1);
    QCOMPARE(window().MSHFlexGrid1()->colWidth(0), 40000);
  }

  void installedVersionWithoutEdition_data() {
    QTest::addColumn<QString>("kvsystem");
    QTest::newRow("empty KA_VersionUpdate") << "kvsystem_empty.sql";
    QTest::newRow("installed code outside the table") << "kvsystem_unknown.sql";
  }
  void installedVersionWithoutEdition() {
    QFETCH(QString, kvsystem);
    testsupport::DevServerProcess server(
        kPassword, {fixture(kvsystem.toUtf8().constData()), fixture("account_sets.sql")});
    logIn(server.dataSource());
    runCheck("ProblemSet", "NormalSet");
    compareResult(gridColumn0(*window().MSHFlexGrid1()), {QString()}, kProblemSetColumnLines);
  }

  void secondPressReplacesEveryLine() {
    runCheck("ProblemSet", "NormalSet");
    QCOMPARE(window().MSHFlexGrid1()->rows(), 8);
    runCheck("NoVersion", "NoVersion");
    QCOMPARE(gridColumn0(*window().MSHFlexGrid1()), (QStringList{kHeader, QString()}));
    runCheck("SameEdition", "SameEdition");
    compareResult(gridColumn0(*window().MSHFlexGrid1()),
                  {versionLine("P8-Vestra10.6", "P8-Vestra10.6")}, {});
  }

  // What a user pastes into a ticket: Ctrl+A and Ctrl+C in the grid after a run give the
  // header and the result lines, one per line, as the grid shows them; a second run drops the
  // selection with the old lines.
  void resultLinesCanBeCopied() {
    runCheck("ProblemSet", "NormalSet");
    platform::FlexGrid* grid = window().MSHFlexGrid1();
    grid->setFocus();
    QTest::keySequence(grid, QKeySequence::SelectAll);
    QTest::keySequence(grid, QKeySequence::Copy);
    const QStringList copied = QGuiApplication::clipboard()->text().split('\n');
    QCOMPARE(copied, gridColumn0(*grid));
    QCOMPARE(copied.size(), 8);
    QCOMPARE(copied[0], kHeader);
    runCheck("SameEdition", "SameEdition");
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keySequence(grid, QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
  }

  // The connection opens on the picked normal database; the comparison uses the lists' texts.
  void pickedCatalogAndTypedNames() {
    pickWithMouse(window().comboDatabase(), "NormalSet");
    typeInto(window().comboDatabase(), "ProblemSet", Qt::Key_Tab);
    typeInto(window().comboYSdata(), "ProblemSet", Qt::Key_Tab);
    pressCompare();
    QCOMPARE(catalogOfLastConnection(), QStringLiteral("NormalSet"));
    compareResult(gridColumn0(*window().MSHFlexGrid1()),
                  {versionLine("P8-Vestra10.6", "Vestra10.3plus1")}, {});
  }

  void runBeforeAnyPickOpensWithoutCatalog() {
    runCheck("ProblemSet", "NormalSet");
    QCOMPARE(catalogOfLastConnection(), QString());
    QCOMPARE(window().MSHFlexGrid1()->rows(), 8);
  }

  // Empty names leave the database part out, so both sides are the connection's database.
  void emptyNamesMeanTheConnectionsDatabase() {
    pickWithArrowKeys(window().comboDatabase(), "ProblemSet");
    typeInto(window().comboDatabase(), QString(), Qt::Key_Tab);
    typeInto(window().comboYSdata(), QString(), Qt::Key_Tab);
    pressCompare();
    QCOMPARE(catalogOfLastConnection(), QStringLiteral("ProblemSet"));
    compareResult(gridColumn0(*window().MSHFlexGrid1()),
                  {versionLine("P8-Vestra10.6", "Vestra10.3plus1")}, {});
  }

  // Steps: "mouse:NAME" and "keys:NAME" pick in comboDatabase, "ysmouse:" and "yskeys:" in
  // comboYSdata, "type:NAME" and "enter:NAME" type into comboDatabase and leave with Tab or
  // finish with Return.
  void normalDatabasePick_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("expected");
    QTest::newRow("never picked") << QStringList{} << "";
    QTest::newRow("picked with the mouse") << QStringList{"mouse:NormalSet"} << "NormalSet";
    QTest::newRow("picked with the arrow keys") << QStringList{"keys:NoVersion"} << "NoVersion";
    QTest::newRow("picked then typed over")
        << QStringList{"mouse:NormalSet", "type:something else"} << "NormalSet";
    QTest::newRow("typed an entry's name and left")
        << QStringList{"type:ProblemSet"} << "";
    QTest::newRow("typed an entry's name and pressed Enter")
        << QStringList{"mouse:NormalSet", "enter:ProblemSet"} << "NormalSet";
    QTest::newRow("A then B") << QStringList{"mouse:NormalSet", "mouse:ProblemSet"} << "ProblemSet";
    QTest::newRow("keys then mouse") << QStringList{"keys:TwoVersions", "mouse:Canary"} << "Canary";
    QTest::newRow("picks in the problem list")
        << QStringList{"mouse:NormalSet", "ysmouse:ProblemSet", "yskeys:TwoVersions"} << "NormalSet";
    QTest::newRow("names needing quotes kept whole")
        << QStringList{"mouse:正常'账套]"} << "正常'账套]";
  }
  void normalDatabasePick() {
    QFETCH(QStringList, steps);
    QFETCH(QString, expected);
    for (const QString& step : steps) {
      const QString kind = step.section(QLatin1Char(':'), 0, 0);
      const QString name = step.section(QLatin1Char(':'), 1);
      if (kind == "mouse") pickWithMouse(window().comboDatabase(), name);
      if (kind == "keys") pickWithArrowKeys(window().comboDatabase(), name);
      if (kind == "ysmouse") pickWithMouse(window().comboYSdata(), name);
      if (kind == "yskeys") pickWithArrowKeys(window().comboYSdata(), name);
      if (kind == "type") typeInto(window().comboDatabase(), name, Qt::Key_Tab);
      if (kind == "enter") typeInto(window().comboDatabase(), name, Qt::Key_Return);
      if (kind == "type" || kind == "enter") QCOMPARE(window().comboDatabase()->currentText(), name);
    }
    QCOMPARE(QString::fromStdString(window().strNormalDb()), expected);
    QCOMPARE(window().comboDatabase()->count(), window().comboYSdata()->count());
  }

  // Enter presses the compare button only while the button has the focus.
  void enterOnlyPressesTheFocusedButton() {
    typeInto(window().comboYSdata(), "ProblemSet", 0);
    typeInto(window().comboDatabase(), "NormalSet", 0);
    platform::FlexGrid& grid = *window().MSHFlexGrid1();
    for (QWidget* target : {static_cast<QWidget*>(window().comboYSdata()->lineEdit()),
                            static_cast<QWidget*>(window().comboDatabase()->lineEdit()),
                            static_cast<QWidget*>(&grid)}) {
      target->setFocus();
      QTest::keyClick(target, Qt::Key_Return);
      QCOMPARE(grid.rows(), 2);
      QCOMPARE(grid.text(0, 0), QString());
    }
    auto* button = window().findChild<QPushButton*>(QStringLiteral("cmdUpdate"));
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Return);
    QCOMPARE(grid.rows(), 8);
  }

  // Last: every run above read the account sets and wrote only tempdb..temp.
  void accountSetsUnchanged() { QCOMPARE(databaseSnapshot(server_->dataSource()), before_); }

  void cleanupTestCase() {
    frmUpdate::resetInstance();
    server_.reset();
  }

 private:
  testsupport::ErrorBoxReporter errorBoxes_;
  std::unique_ptr<testsupport::DevServerProcess> server_;
  QStringList before_;
  std::unique_ptr<QAbstractItemModelTester> tester_;
};

QTEST_MAIN(CheckRunTest)
#include "check_run_test.moc"
