// Starts the program as its entry does, logs in through the login window, then takes commands on
// standard input, one a line, so a test can break the server between and during check runs.
//
//   fault_driver SERVER PASSWORD [COMMAND_TIMEOUT]
//
// COMMAND_TIMEOUT (seconds) replaces the connection's command time-out, through the same
// property a user of the database layer sets. Lines printed:
//   "logged in"              the check window is up after OK
//   "pressing compare"       just before the compare button is clicked
//   "grid N", N lines, "end of grid"   the first cell of every grid row after the run
//   "error box", caption, text, "end of box"   when the run-time error box shows; it is then
//                            closed as a user would, and the program ends with status 1
// Commands: "compare PROBLEM NORMAL" types both names and presses compare; "quit" ends with 0.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "check/frm_update.h"
#include "driver_window.h"
#include "error_box_reporter.h"
#include "login/frm_login.h"
#include "platform/error_guard.h"
#include "platform/flex_grid.h"
#include "startup/mod_login.h"

namespace {

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void typeName(QComboBox* list, const std::string& name) {
  QLineEdit* edit = list->lineEdit();
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, QString::fromStdString(name));
}

void compare(const std::string& problem, const std::string& normal) {
  frmUpdate& window = frmUpdate::instance();
  typeName(window.comboYSdata(), problem);
  typeName(window.comboDatabase(), normal);
  say("pressing compare");
  QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("cmdUpdate")), Qt::LeftButton);
  const platform::FlexGrid& grid = *window.MSHFlexGrid1();
  std::string text = "grid " + std::to_string(grid.rows());
  for (int row = 0; row < grid.rows(); ++row) text += "\n" + grid.text(row, 0).toStdString();
  say(text + "\nend of grid");
}

// Reads and runs commands until "quit" or the end of input; returns the exit status.
int runCommands() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string command, problem, normal;
    words >> command;
    if (command == "quit") return 0;
    if (command == "compare" && words >> problem >> normal) {
      compare(problem, normal);
    } else {
      std::fprintf(stderr, "unknown command: %s\n", line.c_str());
      return 2;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: fault_driver SERVER PASSWORD [COMMAND_TIMEOUT]\n");
    return 2;
  }
  testsupport::ErrorBoxReporter reporter;

  platform::guard([] { modLogin::Main(); });
  if (argc == 4) modLogin::cn->setCommandTimeout(std::stol(argv[3]));
  frmLogin& login = frmLogin::instance();
  login.findChild<QLineEdit*>(QStringLiteral("txtServerName"))->setText(QString::fromLocal8Bit(argv[1]));
  login.findChild<QLineEdit*>(QStringLiteral("txtPassword"))->setText(QString::fromLocal8Bit(argv[2]));

  QMetaObject::invokeMethod(
      &app,
      [&] {
        if (!testsupport::activateOrEnd(login, "login window")) return;
        login.findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        frmUpdate& window = frmUpdate::instance();
        if (!window.isVisible()) {
          std::fprintf(stderr, "the check window is not shown after OK\n");
          QCoreApplication::exit(5);
          return;
        }
        if (!testsupport::activateOrEnd(window, "check window")) return;
        say("logged in");
        QCoreApplication::exit(runCommands());
      },
      Qt::QueuedConnection);
  return app.exec();
}
