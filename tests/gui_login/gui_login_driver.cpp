// Starts the program as its entry does, fills in the login window and acts once, for the paths
// that end the process.
//
//   gui_login_driver SCENARIO SERVER PASSWORD [STATEMENT]
//
// SCENARIO is one of: ok (press OK), esc (Esc in the password box), enter-on-cancel (Enter
// while cmdCancel has the focus), close (the window's close request). STATEMENT replaces the
// listing statement. When the run-time error box appears, a line "box buttons" lists the text of
// each of its buttons with "(icon)" after a button that carries one; then its caption and text
// are printed between "error box" and "end of box", and it is closed as a user would close it.
// A line "still running" means the action returned to the driver.
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <cstdio>
#include <string>

#include "driver_window.h"
#include "error_box_reporter.h"
#include "login/frm_login.h"
#include "platform/error_guard.h"
#include "platform/process_memory.h"
#include "platform/qt_translations.h"
#include "startup/mod_login.h"

namespace {

// Prints the buttons of every message box as it shows, before the reporter (queued) closes it.
class BoxButtons : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* box = qobject_cast<QMessageBox*>(watched);
    if (event->type() != QEvent::Show || !box) return false;
    QString line = QStringLiteral("box buttons");
    for (QAbstractButton* button : box->buttons())
      line += QLatin1Char(' ') + button->text() +
              (button->icon().isNull() ? QString() : QStringLiteral("(icon)"));
    std::printf("%s\n", line.toStdString().c_str());
    std::fflush(stdout);
    return false;
  }
};

}  // namespace

int main(int argc, char* argv[]) {
  // As the program's entry starts.
  platform::protectProcessMemory();
  QApplication app(argc, argv);
  platform::installQtTranslations();
  if (argc < 4 || argc > 5) {
    std::fprintf(stderr, "usage: gui_login_driver SCENARIO SERVER PASSWORD [STATEMENT]\n");
    return 2;
  }
  const std::string scenario = argv[1];
  testsupport::ErrorBoxReporter reporter;
  BoxButtons boxButtons;
  app.installEventFilter(&boxButtons);

  platform::guard([] { modLogin::Main(); });
  frmLogin& login = frmLogin::instance();
  if (argc == 5) login.setListingStatementForTest(argv[4]);
  login.findChild<QLineEdit*>(QStringLiteral("txtServerName"))
      ->setText(QString::fromLocal8Bit(argv[2]));
  auto* password = login.findChild<QLineEdit*>(QStringLiteral("txtPassword"));
  password->setText(QString::fromLocal8Bit(argv[3]));

  QMetaObject::invokeMethod(
      &app,
      [&] {
        if (!testsupport::activateOrEnd(login, "login window")) return;
        if (scenario == "ok") {
          login.findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        } else if (scenario == "esc") {
          password->setFocus();
          QTest::keyClick(password, Qt::Key_Escape);
        } else if (scenario == "enter-on-cancel") {
          auto* cancel = login.findChild<QPushButton*>(QStringLiteral("cmdCancel"));
          cancel->setFocus();
          QTest::keyClick(cancel, Qt::Key_Return);
        } else if (scenario == "close") {
          login.windowHandle()->close();
          return;
        }
        std::printf("still running\n");
        std::fflush(stdout);
        QCoreApplication::exit(3);
      },
      Qt::QueuedConnection);
  const int status = app.exec();
  std::printf("event loop ended\n");
  return status;
}
