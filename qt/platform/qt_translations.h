// Qt's own texts in Simplified Chinese: the buttons, menus and tool tips that Qt draws itself
// (message-box buttons, the right-click menu of text boxes and lists).
//
// The interface is Chinese by design, so the translation is loaded whatever the user's locale.
// Left out: translations of the program's own texts, which are written in Chinese already.
#pragma once

namespace platform {

// Installs qtbase_zh_CN.qm from Qt's translations folder on the running application. Returns
// false, and leaves Qt's English texts, when the file is missing (Qt's translations are not
// installed); the program still works.
bool installQtTranslations();

}  // namespace platform
