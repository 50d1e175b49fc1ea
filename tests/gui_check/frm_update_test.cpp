// The check window without a server: layout, fonts, colours, tab order, the lists' behaviour
// when filled, the support link, and that closing the window ends the program.
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "check/frm_update.h"
#include "platform/flex_grid.h"

namespace {

frmUpdate& window() { return frmUpdate::instance(); }

QWidget* control(const QString& name) {
  return name == QLatin1String("frmUpdate") ? &window() : window().findChild<QWidget*>(name);
}

// Blocks until one program started by the recorder has written to the pipe.
QByteArray awaitRecorder(const QByteArray& fifo) {
  const int fd = ::open(fifo.constData(), O_RDONLY);
  QByteArray seen;
  char buffer[256];
  ssize_t n;
  while (fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0) seen.append(buffer, n);
  if (fd >= 0) ::close(fd);
  return seen;
}

}  // namespace

class FrmUpdateTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // Readying the fonts while the login window waits must not bring the window into being.
    frmUpdate::prepareFonts();
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
    window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&window()));
  }

  void theWindow() {
    QCOMPARE(window().windowTitle(), QStringLiteral("P8建立年度帐检测工具"));
    QCOMPARE(window().size(), QSize(792, 573));
    QVERIFY(!window().windowIcon().isNull());
    const Qt::WindowFlags flags = window().windowFlags();
    QVERIFY(flags & Qt::Window);
    QVERIFY(!(flags & Qt::CustomizeWindowHint) ||
            ((flags & Qt::WindowMinimizeButtonHint) && (flags & Qt::WindowMaximizeButtonHint)));
    QVERIFY(window().minimumSize() != window().maximumSize());
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    QVERIFY((window().geometry().center() - screenCentre).manhattanLength() <= 2);
  }

  // Pixels at 15 twips per pixel, relative to the window or to the frame the control sits in.
  void controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<double>("songPoints");  // 0: the platform's default control font
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QColor>("textColour");  // invalid: default
    QTest::addColumn<QColor>("background");  // invalid: the window's

    const QColor none;
    QTest::newRow("frameStep1") << "frameStep1" << "frmUpdate" << "解决问题"
                                << QRect(32, 16, 785, 65) << 15.0 << true << none << none;
    QTest::newRow("labelStep1") << "labelStep1" << "frameStep1"
                                << "在建立年度帐的时候，提示将截断二进制错误" << QRect(8, 24, 345, 25)
                                << 0.0 << false << none << none;
    QTest::newRow("MSHFlexGrid1") << "MSHFlexGrid1" << "frmUpdate" << ""
                                  << QRect(32, 240, 785, 297) << 9.0 << false << none << none;
    QTest::newRow("Label5") << "Label5" << "frmUpdate" << "更多工具尽在" << QRect(240, 568, 105, 17)
                            << 10.5 << false << QColor(0, 0, 192) << none;
    QTest::newRow("Label6") << "Label6" << "frmUpdate" << "http://support.example.com"
                            << QRect(344, 568, 217, 25) << 12.0 << false << QColor(255, 0, 0)
                            << QColor(255, 224, 192);
    QTest::newRow("Label3") << "Label3" << "frmUpdate" << "检测结果：" << QRect(32, 216, 121, 33)
                            << 12.0 << true << QColor(192, 0, 0) << none;
    QTest::newRow("frameStep4") << "frameStep4" << "frmUpdate" << "选择对应的数据库"
                                << QRect(24, 96, 793, 113) << 15.0 << true << none << none;
    QTest::newRow("cmdUpdate") << "cmdUpdate" << "frameStep4" << "对比" << QRect(312, 64, 169, 33)
                               << 0.0 << false << none << none;
    QTest::newRow("comboDatabase") << "comboDatabase" << "frameStep4" << ""
                                   << QRect(536, 24, 217, 20) << 0.0 << false << none << none;
    QTest::newRow("comboYSdata") << "comboYSdata" << "frameStep4" << "" << QRect(168, 32, 217, 20)
                                 << 0.0 << false << none << none;
    QTest::newRow("Label1") << "Label1" << "frameStep4" << "请选择正常账套数据库：："
                            << QRect(392, 32, 168, 14) << 10.5 << false << QColor(0, 192, 0) << none;
    QTest::newRow("Label2") << "Label2" << "frameStep4" << "请选择问题账套数据库："
                            << QRect(16, 32, 154, 14) << 10.5 << false << QColor(255, 0, 0) << none;
  }
  void controls() {
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QString, text);
    QFETCH(QRect, geometry);
    QFETCH(double, songPoints);
    QFETCH(bool, bold);
    QFETCH(QColor, textColour);
    QFETCH(QColor, background);

    QWidget* widget = control(name);
    QVERIFY(widget);
    QCOMPARE(widget->parentWidget()->objectName(), parent);
    QCOMPARE(widget->geometry(), geometry);
    QVERIFY(widget->isVisible());

    if (auto* label = qobject_cast<QLabel*>(widget)) QCOMPARE(label->text(), text);
    if (auto* frame = qobject_cast<QGroupBox*>(widget)) QCOMPARE(frame->title(), text);
    if (auto* button = qobject_cast<QPushButton*>(widget)) QCOMPARE(button->text(), text);
    if (auto* list = qobject_cast<QComboBox*>(widget)) QCOMPARE(list->currentText(), text);

    const QFont font = widget->font();
    if (songPoints > 0) {
      QCOMPARE(font.families().value(0), QStringLiteral("宋体"));
      QCOMPARE(font.pointSizeF(), songPoints);
    } else {
      QCOMPARE(font.family(), QApplication::font().family());
      QCOMPARE(font.pointSizeF(), QApplication::font().pointSizeF());
    }
    QCOMPARE(font.bold(), bold);
    QVERIFY(!font.italic());
    QVERIFY(!font.underline());

    const QPalette defaults = window().palette();
    QCOMPARE(widget->palette().color(QPalette::WindowText),
             textColour.isValid() ? textColour : defaults.color(QPalette::WindowText));
    if (background.isValid()) {
      QVERIFY(widget->autoFillBackground());
      QCOMPARE(widget->palette().color(QPalette::Window), background);
    } else {
      QVERIFY(!widget->autoFillBackground());
    }
  }

  // The frames, lists, button and grid lie above labels where they overlap.
  void listCoversTheEndOfItsLabel() {
    QWidget* frame = control("frameStep4");
    const QPoint insideBoth(545, 38);  // Label1's trailing colons, under comboDatabase
    QVERIFY(control("Label1")->geometry().contains(insideBoth));
    QWidget* top = frame->childAt(insideBoth);
    QVERIFY(top == control("comboDatabase") || control("comboDatabase")->isAncestorOf(top));
  }

  // Label3's lower part lies under the grid's top edge: there the grid is on top, takes the
  // clicks, and the wheel scrolls it.
  void gridLiesAboveLabel3() {
    platform::FlexGrid* grid = window().MSHFlexGrid1();
    const QPoint insideBoth(60, 245);
    QVERIFY(control("Label3")->geometry().contains(insideBoth));
    QVERIFY(grid->geometry().contains(insideBoth));
    QWidget* top = window().childAt(insideBoth);
    QVERIFY2(top == grid || grid->isAncestorOf(top), qPrintable(top ? top->objectName() : "none"));

    for (int row = grid->rows(); row < 200; ++row) grid->addItem(QString::number(row), row);
    QApplication::processEvents();
    QCOMPARE(grid->verticalScrollBar()->value(), 0);
    const QPoint local = top->mapFrom(&window(), insideBoth);
    QWheelEvent wheel(local, top->mapToGlobal(local), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(top, &wheel);
    QVERIFY(grid->verticalScrollBar()->value() > 0);
  }

  void supportLinkLooksLikeALabel() {
    QWidget* link = control("Label6");
    QCOMPARE(link->cursor().shape(), Qt::ArrowCursor);
    QVERIFY(!link->font().underline());
    QCOMPARE(QString::fromUtf8(strSupportUrl), QStringLiteral("http://support.example.com"));
  }

  void listsKeepTheOrderFilledAndSelectNothing() {
    for (QComboBox* list : {window().comboDatabase(), window().comboYSdata()}) {
      QVERIFY(list->isEditable());
      QCOMPARE(list->insertPolicy(), QComboBox::NoInsert);
      QVERIFY(!list->completer());
      const QStringList names{"zeta", "Alpha", "账套", "alpha"};
      for (int i = 0; i < names.size(); ++i) list->insertItem(i, names[i]);
      QStringList shown;
      for (int i = 0; i < list->count(); ++i) shown << list->itemText(i);
      QCOMPARE(shown, names);
      QCOMPARE(list->currentIndex(), -1);
      QCOMPARE(list->currentText(), QString());
      // Typing never adds an entry.
      list->lineEdit()->setFocus();
      QTest::keyClicks(list->lineEdit(), "new name");
      QTest::keyClick(list->lineEdit(), Qt::Key_Return);
      QCOMPARE(list->count(), names.size());
    }
    QCOMPARE(window().strNormalDb(), std::string());
  }

  void focusStartsInTheGridAndTabsInOrder() {
    frmUpdate::resetInstance();
    window().show();
    window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window()));
    const QStringList expected{"MSHFlexGrid1", "cmdUpdate", "comboDatabase", "comboYSdata",
                               "MSHFlexGrid1"};
    QStringList visited;
    for (int i = 0; i < expected.size(); ++i) {
      QWidget* focus = QApplication::focusWidget();
      QVERIFY(focus);
      // An editable list takes the focus in its edit field.
      if (qobject_cast<QComboBox*>(focus->parentWidget())) focus = focus->parentWidget();
      visited << focus->objectName();
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(visited, expected);
  }

  void escapeDoesNotCloseTheWindow() {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTest::keyClick(&window(), Qt::Key_Escape);
    QVERIFY(window().isVisible());
  }

  void nothingMovesOnResize() {
    const QStringList names{"frameStep1", "labelStep1", "MSHFlexGrid1", "Label5", "Label6",
                            "Label3", "frameStep4", "cmdUpdate", "comboDatabase", "comboYSdata",
                            "Label1", "Label2"};
    QList<QRect> before;
    for (const QString& name : names) before << control(name)->geometry();
    window().resize(1200, 900);
    QApplication::processEvents();
    window().showMaximized();
    QApplication::processEvents();
    for (int i = 0; i < names.size(); ++i) QCOMPARE(control(names[i])->geometry(), before[i]);
    window().showNormal();
  }

  // xdg-open is a recorder first on PATH: it appends its arguments to a log and then writes to
  // a pipe, which the test reads to know that the program ran.
  void supportLinkStartsOneProgramPerClick() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray log = dir.filePath("argv.log").toLocal8Bit();
    const QByteArray fifo = dir.filePath("ran").toLocal8Bit();
    QVERIFY(::mkfifo(fifo.constData(), 0600) == 0);
    QFile script(dir.filePath("xdg-open"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\n"
                 "for a in \"$@\"; do printf '[%s]' \"$a\" >> \"$RECORDER_LOG\"; done\n"
                 "printf '\\n' >> \"$RECORDER_LOG\"\n"
                 "printf 'ran\\n' > \"$RECORDER_FIFO\"\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", dir.path().toLocal8Bit() + ":" + oldPath);
    qputenv("RECORDER_LOG", log);
    qputenv("RECORDER_FIFO", fifo);

    QWidget* link = control("Label6");
    for (int click = 1; click <= 2; ++click) {
      QTest::mouseClick(link, Qt::LeftButton);
      QCOMPARE(awaitRecorder(fifo), QByteArray("ran\n"));
    }
    qputenv("PATH", oldPath);
    QFile recorded(QString::fromLocal8Bit(log));
    QVERIFY(recorded.open(QIODevice::ReadOnly));
    QCOMPARE(recorded.readAll(),
             QByteArray("[http://support.example.com]\n[http://support.example.com]\n"));
  }

  // Last: closing the window ends the event loop, that is the program.
  void closingEndsTheProgram() {
    QTimer::singleShot(0, &window(), [] { window().close(); });
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!window().isVisible());
  }

  void cleanupTestCase() { frmUpdate::resetInstance(); }
};

QTEST_MAIN(FrmUpdateTest)
#include "frm_update_test.moc"
