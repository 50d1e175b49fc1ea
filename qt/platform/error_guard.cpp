// The run-time error box and the program's end.
//
// The box's text is platform::runTimeErrorMessage's; this file shows it with Qt.
#include "platform/error_guard.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>

namespace platform {

QString programTitle() { return QString::fromUtf8(kProgramTitle); }

QString runTimeErrorText(long number, const std::string& description) {
  return QString::fromStdString(runTimeErrorMessage(number, description));
}

void showMessageBox(QMessageBox::Icon icon, const QString& text, QWidget* parent,
                    const char* objectName) {
  QMessageBox box(icon, programTitle(), text, QMessageBox::Ok, parent);
  box.setObjectName(QString::fromLatin1(objectName));
  box.button(QMessageBox::Ok)->setIcon(QIcon());
  box.exec();
}

void showRunTimeErrorBox(long number, const std::string& description) {
  const QString text = runTimeErrorText(number, description);
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
    showMessageBox(QMessageBox::Critical, text, nullptr, kRunTimeErrorBoxName);
  } else {
    // Without a window system there is no box to show; the report still reaches the user.
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
  }
}

void reportAndExit(long number, const std::string& description) {
  showRunTimeErrorBox(number, description);
  endProgram(1);
}

}  // namespace platform
