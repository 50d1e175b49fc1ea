// Window activation for the driver programs; see driver_window.h.
#include "driver_window.h"

#include <QCoreApplication>
#include <QTest>
#include <QWidget>
#include <cstdio>

namespace testsupport {

bool activateOrEnd(QWidget& window, const char* what) {
  window.activateWindow();
  if (QTest::qWaitForWindowActive(&window)) return true;
  std::fprintf(stderr, "the %s did not become active\n", what);
  QCoreApplication::exit(kWindowNotActiveStatus);
  return false;
}

}  // namespace testsupport
