// Opening an address with the desktop's own program, never through a shell, so no character of
// the address can become a command.
#include "platform/program_start.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include "platform/run_time_error.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace platform {

void openAddress(const std::string& address) {
  QProcess process;
#ifdef Q_OS_WIN
  process.setProgram(QStringLiteral("explorer"));
  process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* args) {
    args->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
    args->startupInfo->wShowWindow = SW_SHOWMINIMIZED;
  });
#else
  process.setProgram(QStringLiteral("xdg-open"));
#endif
  process.setArguments({QString::fromStdString(address)});
  if (!process.startDetached()) throw RunTimeError(kErrFileNotFound, "文件未找到");
}

}  // namespace platform
