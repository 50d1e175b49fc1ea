// The windows' one font face, "宋体" with the GB2312 character set, and its Linux stand-ins.
#pragma once

#include <QFont>

namespace platform {

// A font whose family list starts with "宋体" and falls back to installed Song faces.
QFont songFont(double pointSize, bool bold);

}  // namespace platform
