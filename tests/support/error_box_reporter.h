// Watches the whole application for the tool's run-time error box. When it shows, its caption
// and text are printed on standard output as
//
//   error box
//   <caption>
//   <text, which may span lines>
//   end of box
//
// and it is closed with its OK button as a user would close it; the tool then ends with status 1.
// Drivers whose output a test parses rely on that format, and a test process that meets the box
// ends with the reason on its output instead of waiting on a box nobody sees.
#pragma once

#include <QObject>

class QEvent;

namespace testsupport {

class ErrorBoxReporter : public QObject {
 public:
  // Installs itself on the running QApplication, which must exist.
  ErrorBoxReporter();
  ~ErrorBoxReporter() override;

  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace testsupport
