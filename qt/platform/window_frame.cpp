// Placement and window-manager hints; see window_frame.h.
#include "platform/window_frame.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <cstdint>

#ifdef ACCTCHECK_X11
#include <xcb/xcb.h>
#endif

namespace platform {
namespace {

QPoint centredFramePosition(const QWidget& window, const QMargins& frame) {
  const QRect area = window.screen()->availableGeometry();
  const QSize outer = window.size().grownBy(frame);
  return area.topLeft() + QPoint((area.width() - outer.width()) / 2,
                                 (area.height() - outer.height()) / 2);
}

// Centres the window again once a window manager has put a frame around it: before the window
// is shown, the frame is not known.
class RecentreWhenFramed : public QObject {
 public:
  RecentreWhenFramed(QWidget& window, QMargins assumed)
      : QObject(&window), window_(&window), assumed_(assumed) {
    window.windowHandle()->installEventFilter(this);
  }

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::Expose || !window_ || !window_->windowHandle()->isExposed())
      return false;
    const QMargins frame = window_->windowHandle()->frameMargins();
    if (frame != assumed_) window_->move(centredFramePosition(*window_, frame));
    deleteLater();
    return false;
  }

 private:
  QPointer<QWidget> window_;
  QMargins assumed_;
};

#ifdef ACCTCHECK_X11
// The Motif window-manager hints: flags, functions, decorations, input mode, status.
constexpr std::uint32_t kMwmHintsFunctions = 1u << 0;
constexpr std::uint32_t kMwmHintsDecorations = 1u << 1;
constexpr std::uint32_t kMwmFuncMove = 1u << 2;
constexpr std::uint32_t kMwmFuncClose = 1u << 5;
constexpr std::uint32_t kMwmDecorBorder = 1u << 1;
constexpr std::uint32_t kMwmDecorTitle = 1u << 3;
constexpr std::uint32_t kMwmDecorMenu = 1u << 4;

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
  const auto cookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(qstrlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  xcb_atom_t atom = XCB_ATOM_NONE;
  if (reply) atom = reply->atom;
  free(reply);
  return atom;
}
#endif

}  // namespace

void centreOnScreen(QWidget& window) {
  QWindow* handle = window.windowHandle();
  const QMargins frame = handle ? handle->frameMargins() : QMargins();
  window.move(centredFramePosition(window, frame));
  if (!window.isVisible()) {
    window.winId();
    new RecentreWhenFramed(window, frame);
  }
}

void setFixedDialogFrame(QWidget& window) {
#ifdef ACCTCHECK_X11
  // The offscreen platform answers for X11 too, without a connection.
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection) return;
  // Qt makes every dialog transient for its own hidden leader window, which some window
  // managers take for a parent: they offer to minimise the dialog into it, and with no task bar
  // entry it cannot be brought back. As an ordinary window to Qt it is transient for nothing;
  // its type, written below, still says dialog.
  if (window.windowType() == Qt::Dialog)
    window.setWindowFlags((window.windowFlags() & ~Qt::WindowType_Mask) | Qt::Window);
  const auto id = static_cast<xcb_window_t>(window.winId());
  // Written over what Qt wrote when it created the native window; Qt writes it again only when
  // the window's flags change.
  const xcb_atom_t motif = internAtom(connection, "_MOTIF_WM_HINTS");
  const std::uint32_t hints[5] = {kMwmHintsFunctions | kMwmHintsDecorations,
                                  kMwmFuncMove | kMwmFuncClose,
                                  kMwmDecorBorder | kMwmDecorTitle | kMwmDecorMenu, 0, 0};
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, motif, motif, 32, 5, hints);
  const xcb_atom_t type = internAtom(connection, "_NET_WM_WINDOW_TYPE");
  const xcb_atom_t dialog = internAtom(connection, "_NET_WM_WINDOW_TYPE_DIALOG");
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, type, XCB_ATOM_ATOM, 32, 1, &dialog);
  // Qt merges its own states into this property when it maps the window, keeping this one.
  const xcb_atom_t state = internAtom(connection, "_NET_WM_STATE");
  const xcb_atom_t skipTaskbar = internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
  xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, 1,
                      &skipTaskbar);
  xcb_flush(connection);
#else
  (void)window;
#endif
}

}  // namespace platform
