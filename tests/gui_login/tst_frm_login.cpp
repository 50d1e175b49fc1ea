// The login window on the offscreen platform, logging in to the stand-in server through the real
// ODBC and FreeTDS stack.
//
// Paths that end the process (Cancel, the close box, the error box) run in gui_login_driver, a
// child process that starts the program the way its entry does.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <memory>
#include <optional>

#include "check/frm_update.h"
#include "db/connection.h"
#include "devserver_process.h"
#include "login/frm_login.h"
#include "platform/error_guard.h"
#include "platform/qt_translations.h"
#include "resources/images.h"
#include "startup/mod_login.h"

namespace {

// Inner blanks and a semicolon: the password must reach the server whole, only its outer
// blanks trimmed.
const char kPassword[] = "se cret;1";

// 32768 rows of one "name" column, from the fixture's table of eight rows.
const char k32768Names[] =
    "select a.name from alpha..eight a, alpha..eight b, alpha..eight c, alpha..eight d,"
    " alpha..eight e";

template <class T>
T* control(const char* name) {
  T* found = frmLogin::instance().findChild<T*>(QString::fromLatin1(name));
  if (!found) qFatal("no control %s", name);
  return found;
}

bool checkWindowExists() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<frmUpdate*>(w)) return true;
  return false;
}

QStringList entries(const QComboBox* list) {
  QStringList texts;
  for (int i = 0; i < list->count(); ++i) texts << list->itemText(i);
  return texts;
}

struct DriverRun {
  int exitCode = -1;
  QString output;
};

DriverRun runDriver(const QStringList& arguments) {
  QProcess driver;
  driver.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/gui_login_driver"));
  driver.setArguments(arguments);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  driver.setProcessEnvironment(env);
  driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  driver.start();
  if (!driver.waitForFinished(-1) || driver.exitStatus() != QProcess::NormalExit) return {};
  return {driver.exitCode(), QString::fromUtf8(driver.readAllStandardOutput())};
}

// The driver's output as lines, without the empty one after the last newline.
QStringList outputLines(const DriverRun& run) {
  QStringList lines = run.output.split('\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

}  // namespace

class TestFrmLogin : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void startsWithTheTableTexts_data();
  void startsWithTheTableTexts();
  void demoFillsTheServerBox();
  void controlsSitAtTheirTwips_data();
  void controlsSitAtTheirTwips();
  void windowFrameSizeAndPlace();
  void pictureAndIcon();
  void reminderIsBoldRedSong();
  void tabOrderFollowsTheTable();
  void passwordShowsStars();

  void okListsEveryDatabaseIntoBothLists();
  void enterPressesOk_data();
  void enterPressesOk();
  void emptyListingSaysSoAndKeepsTheWindow();

  void endingPaths_data();
  void endingPaths();
  void unreachableServerEndsWithTheDriversMessage();
  void limitOf32767NamesIsAccepted();

 private:
  std::unique_ptr<testsupport::DevServerProcess> server_;
};

void TestFrmLogin::initTestCase() {
  // As the program's entry does.
  QVERIFY(platform::installQtTranslations());
  server_ = std::make_unique<testsupport::DevServerProcess>(
      kPassword, std::vector<std::string>{LOGIN_FIXTURE});
}

void TestFrmLogin::init() {
  modLogin::Main();
  QVERIFY(QTest::qWaitForWindowExposed(&frmLogin::instance()));
}

void TestFrmLogin::cleanup() {
  frmLogin::resetInstance();
  frmUpdate::resetInstance();
}

void TestFrmLogin::startsWithTheTableTexts_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("text");
  QTest::newRow("txtUserName") << "txtUserName"
                               << "SA";
  QTest::newRow("txtPassword") << "txtPassword"
                               << "";
  QTest::newRow("cmdOK") << "cmdOK"
                         << "确定";
  QTest::newRow("cmdCancel") << "cmdCancel"
                             << "取消";
  QTest::newRow("txtServerName") << "txtServerName"
                                 << "127.0.0.1";
  QTest::newRow("lblLabels(3)") << "lblLabels(3)"
                                << "服务器：";
  QTest::newRow("lblLabels(0)") << "lblLabels(0)"
                                << "用户名称：";
  QTest::newRow("lblLabels(1)") << "lblLabels(1)"
                                << "密码：";
  QTest::newRow("Label1") << "Label1"
                          << "温馨提示：请在使用工具前做好账套的备份！";
}

void TestFrmLogin::startsWithTheTableTexts() {
  QFETCH(QString, name);
  QFETCH(QString, text);
  QObject* found = frmLogin::instance().findChild<QObject*>(name);
  QVERIFY2(found, qPrintable(name));
  QCOMPARE(found->property("text").toString(), text);
  QVERIFY(!frmLogin::instance().findChild<QObject*>(QStringLiteral("lblLabels(2)")));
}

// scripts/run names its stand-in when it could not take port 1433.
void TestFrmLogin::demoFillsTheServerBox() {
  frmLogin::resetInstance();
  qputenv("ACCTCHECK_DEMO_SERVER", "127.0.0.1,14330");
  modLogin::Main();
  qunsetenv("ACCTCHECK_DEMO_SERVER");
  QCOMPARE(frmLogin::instance().findChild<QLineEdit*>(QStringLiteral("txtServerName"))->text(),
           QStringLiteral("127.0.0.1,14330"));
}

void TestFrmLogin::controlsSitAtTheirTwips_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QRect>("pixels");
  // Twips of the layout divided by 15.
  QTest::newRow("txtUserName") << "txtUserName" << QRect(256, 256, 147, 23);
  QTest::newRow("txtPassword") << "txtPassword" << QRect(256, 290, 147, 23);
  QTest::newRow("cmdOK") << "cmdOK" << QRect(200, 320, 76, 26);
  QTest::newRow("cmdCancel") << "cmdCancel" << QRect(308, 320, 76, 26);
  QTest::newRow("txtServerName") << "txtServerName" << QRect(256, 224, 147, 23);
  QTest::newRow("lblLabels(3)") << "lblLabels(3)" << QRect(192, 224, 88, 18);
  QTest::newRow("lblLabels(0)") << "lblLabels(0)" << QRect(192, 264, 88, 18);
  QTest::newRow("lblLabels(1)") << "lblLabels(1)" << QRect(192, 296, 72, 18);
  QTest::newRow("Label1") << "Label1" << QRect(128, 360, 353, 25);
}

void TestFrmLogin::controlsSitAtTheirTwips() {
  QFETCH(QString, name);
  QFETCH(QRect, pixels);
  auto* widget = frmLogin::instance().findChild<QWidget*>(name);
  QVERIFY(widget);
  QCOMPARE(widget->geometry(), pixels);
  QVERIFY(widget->isVisible());
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    QVERIFY2(label->autoFillBackground(), "labels are opaque");
    // Where a label and a text box overlap, the box is drawn on top.
    const QPoint overlap = label->geometry().topRight();
    QWidget* top = frmLogin::instance().childAt(overlap);
    if (top != label) QVERIFY(qobject_cast<QLineEdit*>(top));
  }
}

void TestFrmLogin::windowFrameSizeAndPlace() {
  frmLogin& login = frmLogin::instance();
  QCOMPARE(login.windowTitle(), QStringLiteral("连接SQL数据库"));
  QCOMPARE(login.size(), QSize(532, 394));
  QCOMPARE(login.minimumSize(), login.maximumSize());
  const Qt::WindowFlags flags = login.windowFlags();
  QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
  QVERIFY(flags & Qt::WindowTitleHint);
  QVERIFY(flags & Qt::WindowSystemMenuHint);
  QVERIFY(flags & Qt::WindowCloseButtonHint);
  QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
  QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
  QVERIFY(!(flags & Qt::WindowContextHelpButtonHint));
  QVERIFY(!login.parentWidget());
  QVERIFY(!login.isModal());
  // Centred on the screen, frame included.
  const QRect area = login.screen()->availableGeometry();
  const QRect frame = login.frameGeometry();
  QCOMPARE(frame.topLeft() - area.topLeft(),
           QPoint((area.width() - frame.width()) / 2, (area.height() - frame.height()) / 2));
}

void TestFrmLogin::pictureAndIcon() {
  const QImage picture = resources::backgroundPicture().toImage();
  QCOMPARE(picture.size(), QSize(568, 392));
  QVERIFY(!frmLogin::instance().windowIcon().isNull());

  // Drawn at its own size from the top-left corner: the window shows the picture's pixels.
  const QImage shown = frmLogin::instance().grab().toImage();
  for (const QPoint p : {QPoint(5, 5), QPoint(520, 150), QPoint(30, 380)})
    QCOMPARE(shown.pixelColor(p), picture.pixelColor(p));
  // The lower part, where the controls sit, is plain light grey.
  const QColor grey = picture.pixelColor(30, 380);
  QVERIFY(grey.red() > 200 && qAbs(grey.red() - grey.blue()) < 8);
}

void TestFrmLogin::reminderIsBoldRedSong() {
  auto* reminder = control<QLabel>("Label1");
  const QFont font = reminder->font();
  QCOMPARE(font.families().value(0), QStringLiteral("宋体"));
  QCOMPARE(font.pointSizeF(), 12.0);
  QVERIFY(font.bold());
  QCOMPARE(reminder->palette().color(QPalette::WindowText), QColor(255, 0, 0));
  // The other controls keep the application's font.
  QCOMPARE(control<QLabel>("lblLabels(3)")->font(), QApplication::font());
  QCOMPARE(control<QLineEdit>("txtServerName")->font(), QApplication::font());
}

void TestFrmLogin::tabOrderFollowsTheTable() {
  frmLogin& login = frmLogin::instance();
  login.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&login));
  QCOMPARE(QApplication::focusWidget(), control<QWidget>("txtUserName"));
  for (const char* next : {"txtPassword", "cmdOK", "cmdCancel", "txtServerName", "txtUserName"}) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QString::fromLatin1(next));
  }
}

void TestFrmLogin::passwordShowsStars() {
  auto* password = control<QLineEdit>("txtPassword");
  QTest::keyClicks(password, "a b;");
  QCOMPARE(password->text(), QStringLiteral("a b;"));
  QCOMPARE(password->displayText(), QStringLiteral("****"));
}

void TestFrmLogin::okListsEveryDatabaseIntoBothLists() {
  control<QLineEdit>("txtServerName")
      ->setText(QString::fromStdString("  " + server_->dataSource() + "  "));
  control<QLineEdit>("txtPassword")->setText(QStringLiteral("  se cret;1 "));
  control<QLineEdit>("txtUserName")->setText(QStringLiteral("nobody"));
  control<QPushButton>("cmdOK")->click();

  QCOMPARE(modLogin::strServer, server_->dataSource());
  QCOMPARE(modLogin::strUserID, std::string("SA"));
  QCOMPARE(modLogin::strPassword, std::string(kPassword));
  QVERIFY(modLogin::strConnect.find(";Initial Catalog=master;") != std::string::npos);
  QCOMPARE(modLogin::cn->State(), long(db::adStateClosed));
  QVERIFY(!modLogin::rs);

  // Ascending as the server's Chinese_PRC_CI_AS collation sorts; the blanks around
  // " 2024账套 " are trimmed.
  const QStringList expected = {"2024账套", "alpha",  "master", "model",
                                "msdb",     "tempdb", "Zeta",   "演示账套"};
  frmUpdate& update = frmUpdate::instance();
  for (QComboBox* list : {update.comboDatabase(), update.comboYSdata()}) {
    QCOMPARE(entries(list), expected);
    QCOMPARE(list->currentIndex(), -1);
    QCOMPARE(list->currentText(), QString());
  }
  QVERIFY(update.isVisible());
  QVERIFY(!frmLogin::instance().isVisible());
  QVERIFY(update.strNormalDb().empty());
}

void TestFrmLogin::enterPressesOk_data() {
  QTest::addColumn<QString>("focus");
  QTest::newRow("txtUserName") << "txtUserName";
  QTest::newRow("txtPassword") << "txtPassword";
  QTest::newRow("txtServerName") << "txtServerName";
  QTest::newRow("cmdOK") << "cmdOK";
}

void TestFrmLogin::enterPressesOk() {
  QFETCH(QString, focus);
  frmLogin& login = frmLogin::instance();
  control<QLineEdit>("txtServerName")->setText(QString::fromStdString(server_->dataSource()));
  control<QLineEdit>("txtPassword")->setText(QString::fromLatin1(kPassword));
  login.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&login));
  auto* target = login.findChild<QWidget*>(focus);
  target->setFocus();
  QTest::keyClick(target, Qt::Key_Return);
  QVERIFY(!login.isVisible());
  QVERIFY(frmUpdate::instance().isVisible());
  QCOMPARE(frmUpdate::instance().comboDatabase()->count(), 8);
}

void TestFrmLogin::emptyListingSaysSoAndKeepsTheWindow() {
  frmLogin& login = frmLogin::instance();
  // The real statement with a condition no database meets: the listing a real server (which
  // always has master) never gives, through the same connection, record set and handler.
  login.setListingStatementForTest(
      "select name from sysdatabases where name = 'no such database' order by name");
  const QString server = QString::fromStdString(server_->dataSource());
  control<QLineEdit>("txtServerName")->setText(server);
  control<QLineEdit>("txtPassword")->setText(QString::fromLatin1(kPassword));

  struct Seen {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::Critical;
    int buttons = 0;
    bool ok = false;
    QString okText;
    bool okHasIcon = true;
  } seen;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    seen = {box->windowTitle(), box->text(), box->icon(), int(box->buttons().size()), ok != nullptr,
            ok ? ok->text() : QString(), ok && !ok->icon().isNull()};
    box->button(QMessageBox::Ok)->click();
  });
  control<QPushButton>("cmdOK")->click();

  QCOMPARE(seen.text, QStringLiteral("没有符合的账套数据库，请检查"));
  QCOMPARE(seen.title, platform::programTitle());
  QCOMPARE(seen.icon, QMessageBox::NoIcon);
  QCOMPARE(seen.buttons, 1);
  QVERIFY(seen.ok);
  QCOMPARE(seen.okText, QStringLiteral("确定"));
  QVERIFY(!seen.okHasIcon);

  QVERIFY(login.isVisible());
  QCOMPARE(control<QLineEdit>("txtServerName")->text(), server);
  QCOMPARE(control<QLineEdit>("txtPassword")->text(), QString::fromLatin1(kPassword));
  QCOMPARE(control<QLineEdit>("txtUserName")->text(), QStringLiteral("SA"));
  QVERIFY(!checkWindowExists());
  QCOMPARE(modLogin::cn->State(), long(db::adStateClosed));

  // A second OK runs the whole sequence again, here with the server's real listing.
  login.setListingStatementForTest(frmLogin::kListingStatement);
  control<QPushButton>("cmdOK")->click();
  QVERIFY(!login.isVisible());
  QCOMPARE(frmUpdate::instance().comboYSdata()->count(), 8);
}

void TestFrmLogin::endingPaths_data() {
  QTest::addColumn<QString>("scenario");
  QTest::addColumn<QString>("password");
  QTest::addColumn<QString>("statement");  // empty: the window's own listing
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QStringList>("output");  // lines expected in order, nothing else

  const QString good = QString::fromLatin1(kPassword);
  const QString title = platform::programTitle();
  // Cancel ends the process inside the handler: nothing after it runs, not even the event loop's
  // end.
  QTest::newRow("Esc presses Cancel") << "esc" << good << QString() << 0 << QStringList{};
  QTest::newRow("Enter on cmdCancel presses it")
      << "enter-on-cancel" << good << QString() << 0 << QStringList{};
  QTest::newRow("close box ends the event loop")
      << "close" << good << QString() << 0 << QStringList{"event loop ended"};
  QTest::newRow("wrong password") << "ok"
                                  << "wrong" << QString() << 1
                                  << QStringList{"box buttons 确定",
                                                 "error box",
                                                 title,
                                                 "实时错误 '-2147217843 (80040e4d)':",
                                                 "",
                                                 "Login failed for user 'SA'.",
                                                 "end of box"};
  // 8^5 = 32768 names: the listing fits the 16-bit last index (0 to 32767), but the filling
  // loop's index cannot step past its last value.
  QTest::newRow("32768 names overflow")
      << "ok" << good << QString::fromLatin1(k32768Names) << 1
      << QStringList{"box buttons 确定", "error box", title, "实时错误 '6':", "", "溢出", "end of box"};
}

void TestFrmLogin::endingPaths() {
  QFETCH(QString, scenario);
  QFETCH(QString, password);
  QFETCH(QString, statement);
  QFETCH(int, exitCode);
  QFETCH(QStringList, output);
  QStringList arguments{scenario, QString::fromStdString(server_->dataSource()), password};
  if (!statement.isEmpty()) arguments << statement;
  const DriverRun run = runDriver(arguments);
  QCOMPARE(outputLines(run), output);
  QCOMPARE(run.exitCode, exitCode);
}

void TestFrmLogin::unreachableServerEndsWithTheDriversMessage() {
  std::string nobodyThere;
  {
    testsupport::DevServerProcess gone(kPassword);
    nobodyThere = gone.dataSource();
  }
  const DriverRun run = runDriver({"ok", QString::fromStdString(nobodyThere), "x"});
  const QStringList lines = outputLines(run);
  QCOMPARE(run.exitCode, 1);
  // The provider's generic failure, as ADO reports a server it cannot reach, with the driver's
  // own description (FreeTDS gives two lines).
  QCOMPARE(lines.mid(0, 5), (QStringList{"box buttons 确定", "error box", platform::programTitle(),
                                         "实时错误 '-2147467259 (80004005)':", ""}));
  QCOMPARE(lines.value(lines.size() - 1), QStringLiteral("end of box"));
  QVERIFY2(lines.mid(5).join('\n').contains(QStringLiteral("Unable to connect")),
           qPrintable(run.output));
}

void TestFrmLogin::limitOf32767NamesIsAccepted() {
  frmLogin& login = frmLogin::instance();
  login.setListingStatementForTest(std::string(k32768Names) +
                                   " where not (a.name = 'a' and b.name = 'a' and c.name = 'a'"
                                   " and d.name = 'a' and e.name = 'a')");
  control<QLineEdit>("txtServerName")->setText(QString::fromStdString(server_->dataSource()));
  control<QLineEdit>("txtPassword")->setText(QString::fromLatin1(kPassword));
  control<QPushButton>("cmdOK")->click();
  QVERIFY(!login.isVisible());
  QCOMPARE(frmUpdate::instance().comboDatabase()->count(), 32767);
  QCOMPARE(frmUpdate::instance().comboYSdata()->count(), 32767);
}

QTEST_MAIN(TestFrmLogin)
#include "tst_frm_login.moc"
