// Work for the moments when a window waits for the user: run once the window is on the screen.
//
// What the program will need soon (a driver loaded, fonts ready) is best prepared while the user
// reads and types, but not before the window is painted, which it would delay. Left out: any
// thread; the work runs on the window thread, between events.
#pragma once

#include <functional>

class QWidget;

namespace platform {

// Runs `work` once, right after `window`'s first paint has been handled. Nothing runs if the
// window goes first.
void afterFirstPaint(QWidget& window, std::function<void()> work);

}  // namespace platform
