// The platform layer under the windows: the error box's text, trimming, the "宋体" family list,
// the 16-bit index, starting a program for an address, Qt's own texts in Chinese, the
// process's dump protection and work after a window's first paint.
#include <sys/stat.h>

#include <sys/prctl.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/after_paint.h"
#include "platform/error_guard.h"
#include "platform/fonts.h"
#include "platform/integer16.h"
#include "platform/process_memory.h"
#include "platform/qt_translations.h"
#include "platform/program_start.h"
#include "platform/text.h"

class TestPlatform : public QObject {
  Q_OBJECT

 private slots:
  void errorBoxText_data();
  void errorBoxText();
  void trimRemovesOnlyOuterSpaces_data();
  void trimRemovesOnlyOuterSpaces();
  void songFontResolvesToASimplifiedChineseSongFace();
  void integerStopsAt32767();
  void addressReachesTheProgramAsOneArgument();
  void missingProgramIsFileNotFound();
  void qtTextsAreChinese();
  void messageBoxButtonHasNoIcon_data();
  void messageBoxButtonHasNoIcon();
  void processIsNotDumpable();
  void workRunsOnceAfterTheFirstPaint();
};

namespace {

class CountingPaints : public QWidget {
 public:
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override { ++paints; }
};

}  // namespace

void TestPlatform::errorBoxText_data() {
  QTest::addColumn<qlonglong>("number");
  QTest::addColumn<QString>("description");
  QTest::addColumn<QString>("text");
  QTest::newRow("overflow") << qlonglong(6) << "溢出"
                            << "实时错误 '6':\n\n溢出";
  QTest::newRow("login refused")
      << qlonglong(-2147217843) << "Login failed for user 'SA'."
      << "实时错误 '-2147217843 (80040e4d)':\n\nLogin failed for user 'SA'.";
  QTest::newRow("E_FAIL") << qlonglong(-2147467259) << "x"
                          << "实时错误 '-2147467259 (80004005)':\n\nx";
  QTest::newRow("leading zeros kept") << qlonglong(-2147483647) << ""
                                      << "实时错误 '-2147483647 (80000001)':\n\n";
}

void TestPlatform::errorBoxText() {
  QFETCH(qlonglong, number);
  QFETCH(QString, description);
  QFETCH(QString, text);
  QCOMPARE(platform::runTimeErrorText(long(number), description.toStdString()), text);
}

void TestPlatform::trimRemovesOnlyOuterSpaces_data() {
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("trimmed");
  QTest::newRow("outer spaces") << "  127.0.0.1,1433  "
                                << "127.0.0.1,1433";
  QTest::newRow("inner spaces stay") << " se cret "
                                     << "se cret";
  QTest::newRow("only spaces") << "    "
                               << "";
  QTest::newRow("empty") << ""
                         << "";
  QTest::newRow("tabs stay") << "\tpw\t"
                             << "\tpw\t";
  QTest::newRow("full-width blank stays") << "　账套 "
                                          << "　账套";
}

void TestPlatform::trimRemovesOnlyOuterSpaces() {
  QFETCH(QString, input);
  QFETCH(QString, trimmed);
  QCOMPARE(QString::fromStdString(platform::trimSpaces(input.toStdString())), trimmed);
}

void TestPlatform::songFontResolvesToASimplifiedChineseSongFace() {
  const QFont font = platform::songFont(10.5, false);
  QCOMPARE(font.families().value(0), QStringLiteral("宋体"));
  QCOMPARE(font.pointSizeF(), 10.5);
  QVERIFY(!font.bold() && !font.italic() && !font.underline());
  // Without "宋体" on the machine, the face drawn is one of the listed Song faces that covers
  // Simplified Chinese, not a Latin default.
  const QString drawn = QFontInfo(font).family();
  QVERIFY2(font.families().contains(drawn), qPrintable(drawn));
  QVERIFY(QFontDatabase::writingSystems(drawn).contains(QFontDatabase::SimplifiedChinese));
  QVERIFY(QFontInfo(platform::songFont(12, true)).bold());
}

void TestPlatform::integerStopsAt32767() {
  std::int16_t value = 32766;
  platform::incrementInteger(value);
  QCOMPARE(value, std::int16_t(32767));
  try {
    platform::incrementInteger(value);
    QFAIL("no overflow");
  } catch (const platform::RunTimeError& e) {
    QCOMPARE(e.number(), platform::kErrOverflow);
    QCOMPARE(e.description(), std::string("溢出"));
  }
  QCOMPARE(value, std::int16_t(32767));
}

void TestPlatform::addressReachesTheProgramAsOneArgument() {
  // A stand-in xdg-open on PATH writes its arguments into a pipe; reading the pipe waits for it.
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QString pipe = dir.filePath(QStringLiteral("arguments"));
  QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  const QString script = dir.filePath(QStringLiteral("xdg-open"));
  {
    QFile f(script);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + QFile::encodeName(pipe) + "\"\n");
  }
  QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", QFile::encodeName(dir.path()));
  const std::string address = "http://example.invalid/a b;c&d $(x) '\"";
  platform::openAddress(address);
  qputenv("PATH", path);

  std::ifstream in(QFile::encodeName(pipe).constData());
  const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  QCOMPARE(got, "1\n" + address + "\n");
}

void TestPlatform::missingProgramIsFileNotFound() {
  QTemporaryDir empty;
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", QFile::encodeName(empty.path()));
  long number = 0;
  try {
    platform::openAddress("http://example.invalid/");
  } catch (const platform::RunTimeError& e) {
    number = e.number();
  }
  qputenv("PATH", path);
  QCOMPARE(number, platform::kErrFileNotFound);
}

void TestPlatform::qtTextsAreChinese() {
  QVERIFY(platform::installQtTranslations());
  // The right-click menus of a text box and of an editable list's edit field, as Qt builds them.
  QLineEdit box;
  QComboBox list;
  list.setEditable(true);
  // "撤消(&U)\tCtrl+Z": only the accelerator and the shortcut may be Latin. Qt's translation
  // writes Undo as 撤消, as the Windows menus of the same era do.
  const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
  for (QLineEdit* edit : {&box, list.lineEdit()}) {
    std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
    QStringList texts;
    for (QAction* action : menu->actions()) {
      if (action->isSeparator()) continue;
      QString text = action->text().section(QLatin1Char('\t'), 0, 0);
      text.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
      QVERIFY2(!text.contains(latin), qPrintable(action->text()));
      texts << text.remove(QLatin1Char('&'));
    }
    for (const char* expected : {"撤消", "重做", "剪切", "复制", "粘贴", "删除", "全选"})
      QVERIFY2(texts.contains(QString::fromUtf8(expected)), qPrintable(texts.join(' ')));
  }
  QMessageBox question(QMessageBox::NoIcon, QString(), QString(),
                       QMessageBox::Ok | QMessageBox::Cancel);
  QCOMPARE(question.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
  QCOMPARE(question.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
}

void TestPlatform::messageBoxButtonHasNoIcon_data() {
  QTest::addColumn<int>("icon");
  QTest::newRow("no icon") << int(QMessageBox::NoIcon);
  QTest::newRow("critical") << int(QMessageBox::Critical);
}

void TestPlatform::messageBoxButtonHasNoIcon() {
  QFETCH(int, icon);
  platform::installQtTranslations();
  struct Seen {
    bool shown = false;
    int icon = -1;
    QString caption, text, button;
    bool buttonIcon = true;
    int buttons = 0;
  } seen;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    seen = {true, int(box->icon()), box->windowTitle(), box->text(), ok ? ok->text() : QString(),
            ok && !ok->icon().isNull(), int(box->buttons().size())};
    if (ok) ok->click();
  });
  platform::showMessageBox(QMessageBox::Icon(icon), QStringLiteral("文字"));
  QVERIFY(seen.shown);
  QCOMPARE(seen.icon, icon);
  QCOMPARE(seen.caption, platform::programTitle());
  QCOMPARE(seen.text, QStringLiteral("文字"));
  QCOMPARE(seen.buttons, 1);
  QCOMPARE(seen.button, QStringLiteral("确定"));
  QVERIFY(!seen.buttonIcon);
}

void TestPlatform::processIsNotDumpable() {
  QCOMPARE(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 1);
  platform::protectProcessMemory();
  QCOMPARE(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
}

void TestPlatform::workRunsOnceAfterTheFirstPaint() {
  CountingPaints window;
  window.resize(200, 100);
  std::vector<int> paintsSeenByWork;
  platform::afterFirstPaint(window, [&] { paintsSeenByWork.push_back(window.paints); });
  QApplication::processEvents();
  QVERIFY(paintsSeenByWork.empty());
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QTRY_COMPARE(paintsSeenByWork.size(), std::size_t(1));
  QCOMPARE(paintsSeenByWork[0], 1);
  window.repaint();
  QApplication::processEvents();
  QCOMPARE(paintsSeenByWork.size(), std::size_t(1));
}

QTEST_MAIN(TestPlatform)
#include "tst_platform.moc"
