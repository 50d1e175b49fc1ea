// The guard around every event handler, and the run-time error box, in Qt.
//
// A handler that fails throws platform::RunTimeError; the guard catches it, shows the modal box
// (the error number, then the description) and ends the program with a non-zero status, by the
// policy of platform/error_policy.h. No exception ever crosses into Qt.
#pragma once

#include <QMessageBox>
#include <QString>
#include <string>

#include "platform/error_policy.h"

namespace platform {

// The program's title: the caption of every message box it shows.
QString programTitle();

// Shows a modal box with the program's title as caption, `text`, `icon` and one OK button that
// carries no icon of its own, whatever the style's habit; returns when the user has closed it.
// `objectName` names the box for tests.
void showMessageBox(QMessageBox::Icon icon, const QString& text, QWidget* parent = nullptr,
                    const char* objectName = "");

// The object name of the error box, by which tests find it.
inline constexpr char kRunTimeErrorBoxName[] = "runTimeErrorBox";

// The box's text: "实时错误 '<number>':" (a negative number followed by its hexadecimal HRESULT),
// a blank line, then the description.
QString runTimeErrorText(long number, const std::string& description);

// Shows the modal error box and ends the process with status 1. Never returns.
[[noreturn]] void reportAndExit(long number, const std::string& description);

// Shows the modal error box and returns when it is closed.
void showRunTimeErrorBox(long number, const std::string& description);

template <class Handler>
void guard(Handler&& handler) noexcept {
  guardWith(handler, showRunTimeErrorBox);
}

}  // namespace platform
