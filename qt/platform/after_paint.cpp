// Running work after a window's first paint; see after_paint.h.
#include "platform/after_paint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace platform {
namespace {

class FirstPaintWatcher : public QObject {
 public:
  FirstPaintWatcher(QWidget& window, std::function<void()> work)
      : QObject(&window), work_(std::move(work)) {
    window.installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      watched->removeEventFilter(this);
      // Queued behind the paint, so the window reaches the screen first.
      QTimer::singleShot(0, watched, std::move(work_));
      deleteLater();
    }
    return false;
  }

 private:
  std::function<void()> work_;
};

}  // namespace

void afterFirstPaint(QWidget& window, std::function<void()> work) {
  new FirstPaintWatcher(window, std::move(work));
}

}  // namespace platform
