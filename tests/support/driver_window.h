// For the driver programs that start the tool and act on its windows: bringing a window to the
// front before the first key or click, and ending the driver plainly when that cannot happen.
#pragma once

class QWidget;

namespace testsupport {

// The status a driver ends with when a window never became active.
inline constexpr int kWindowNotActiveStatus = 4;

// Activates `window` and waits until it is active. If it never is, prints "the <what> did not
// become active" on standard error, asks the event loop to end with kWindowNotActiveStatus and
// returns false; keys sent to an inactive window would go nowhere.
bool activateOrEnd(QWidget& window, const char* what);

}  // namespace testsupport
