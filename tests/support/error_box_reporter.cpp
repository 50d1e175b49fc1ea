// The run-time error box reporter; see error_box_reporter.h.
#include "error_box_reporter.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>

#include "platform/error_guard.h"

namespace testsupport {

ErrorBoxReporter::ErrorBoxReporter() { qApp->installEventFilter(this); }

ErrorBoxReporter::~ErrorBoxReporter() {
  if (qApp) qApp->removeEventFilter(this);
}

bool ErrorBoxReporter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Show ||
      watched->objectName() != QLatin1String(platform::kRunTimeErrorBoxName))
    return false;
  auto* box = qobject_cast<QMessageBox*>(watched);
  if (!box) return false;
  // Queued, so the box has finished showing and its modal loop is running when OK is clicked.
  QMetaObject::invokeMethod(
      box,
      [box] {
        std::printf("error box\n%s\n%s\nend of box\n", box->windowTitle().toStdString().c_str(),
                    box->text().toStdString().c_str());
        std::fflush(stdout);
        box->button(QMessageBox::Ok)->click();
      },
      Qt::QueuedConnection);
  return false;
}

}  // namespace testsupport
