// The tool's pictures and icon from the compiled-in Qt resource; see images.h. The
// images themselves are files under resources/images.

#include "resources/images.h"

// Outside any namespace, as Qt's resource initialiser requires.
static void initImages() {
  static bool registered = false;
  if (!registered) {
    Q_INIT_RESOURCE(images);
    registered = true;
  }
}

namespace resources {

QPixmap backgroundPicture() {
  initImages();
  return QPixmap(QStringLiteral(":/images/background.jpg"));
}

QIcon programIcon() {
  initImages();
  return QIcon(QStringLiteral(":/images/icon.png"));
}

}  // namespace resources
