// The program's entry: the application object, modLogin::Main inside the guard, the event loop.
#include <QApplication>

#include "platform/error_guard.h"
#include "startup/mod_login.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  platform::guard([] { modLogin::Main(); });
  return app.exec();
}
