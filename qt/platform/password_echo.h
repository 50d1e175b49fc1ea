// Text boxes that mask their input with a character of the window's choosing.
//
// Qt's password echo mode draws the style's own mask character (usually a bullet) and may show
// the last character typed for a moment; the windows want a fixed character shown at once.
#pragma once

#include <QChar>

class QLineEdit;

namespace platform {

// Turns `edit` into a password box that shows `mask` for every character.
void setPasswordCharacter(QLineEdit* edit, QChar mask);

}  // namespace platform
