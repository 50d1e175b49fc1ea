// The pictures compiled into the program: the login window's background and the program icon.
//
// Use these rather than resource paths: calling them also links the pictures into the program,
// which a static library's resources otherwise are not.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace resources {

// 568 x 392 pixels, drawn at its own size at the login window's top-left corner.
QPixmap backgroundPicture();
// The icon of both windows.
QIcon programIcon();

}  // namespace resources
