// Opening an address with the desktop's own program (`xdg-open`), never through a shell, so no
// character of the address can become a command. Windows has its own start without Qt
// (program_start_windows.cpp).
#include "platform/program_start.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include "platform/run_time_error.h"

namespace platform {

void openAddress(const std::string& address) {
  QProcess process;
  process.setProgram(QStringLiteral("xdg-open"));
  process.setArguments({QString::fromStdString(address)});
  if (!process.startDetached()) throw RunTimeError(kErrFileNotFound, "文件未找到");
}

}  // namespace platform
