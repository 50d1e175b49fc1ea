// Where a window opens and what its frame promises the window manager.
//
// Qt centres a dialog by a guess at the frame it will get (10 by 40 pixels), and on X11 it
// always offers the resize function and handle, even for a fixed size; nor has it a flag for a
// window that stays out of the task bar without becoming a tool window (which would no longer
// end the program when closed). These helpers say it to the window manager directly. Left out:
// the same hints on other window systems, where Qt's flags already carry them or the window
// system has no such hint.
#pragma once

class QWidget;

namespace platform {

// Moves the top-level `window` so that its frame is centred on the available area of its
// screen. Call after its size is set. The frame is counted as the window system reports it; a
// window manager that frames the window only once it is shown gets it centred again then.
void centreOnScreen(QWidget& window);

// On X11: a fixed-size dialog frame (border, title and system menu; move and close only, no
// resize handle or function) that stays out of the task bar, typed a dialog and transient for no
// other window. Creates the native window; call
// after the window's flags are set and before it is first shown. Elsewhere it does nothing.
void setFixedDialogFrame(QWidget& window);

}  // namespace platform
