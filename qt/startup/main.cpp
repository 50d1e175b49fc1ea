// The program's entry: memory protection, the application object with Qt's Chinese texts,
// modLogin::Main inside the guard, the event loop.
#include <QApplication>

#include "platform/error_guard.h"
#include "platform/process_memory.h"
#include "platform/qt_translations.h"
#include "startup/mod_login.h"

int main(int argc, char* argv[]) {
  platform::protectProcessMemory();
  QApplication app(argc, argv);
  platform::installQtTranslations();
  platform::guard([] { modLogin::Main(); });
  return app.exec();
}
