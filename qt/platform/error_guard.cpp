// The run-time error box and the program's end.
//
// The box copies the classic run-time report: the error number in quotes (a negative HRESULT
// also in hexadecimal), a blank line, the description. Nothing is logged.
#include "platform/error_guard.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace platform {

QString programTitle() { return QStringLiteral("建立年度帐检测工具"); }

QString runTimeErrorText(long number, const std::string& description) {
  QString shown = QString::number(number);
  if (number < 0) {
    // HRESULTs read best in hexadecimal: -2147217843 is 80040e4d.
    const auto bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(number));
    shown += QStringLiteral(" (%1)").arg(bits, 8, 16, QLatin1Char('0'));
  }
  return QStringLiteral("实时错误 '%1':\n\n%2").arg(shown, QString::fromStdString(description));
}

void showMessageBox(QMessageBox::Icon icon, const QString& text, QWidget* parent,
                    const char* objectName) {
  QMessageBox box(icon, programTitle(), text, QMessageBox::Ok, parent);
  box.setObjectName(QString::fromLatin1(objectName));
  box.button(QMessageBox::Ok)->setIcon(QIcon());
  box.exec();
}

void endProgram(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}

void reportAndExit(long number, const std::string& description) {
  const QString text = runTimeErrorText(number, description);
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
    showMessageBox(QMessageBox::Critical, text, nullptr, kRunTimeErrorBoxName);
  } else {
    // Without a window system there is no box to show; the report still reaches the user.
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
  }
  endProgram(1);
}

}  // namespace platform
