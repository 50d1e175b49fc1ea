// The "宋体" family list.
//
// Qt fonts have no character-set property: text is Unicode and a face is picked per writing
// system. The GB2312 character set is therefore expressed by the fallbacks chosen: Song faces with
// Simplified Chinese glyphs come first, so a machine without "宋体" still draws mainland forms.
#include "platform/fonts.h"

#include <QStringList>

namespace platform {

QFont songFont(double pointSize, bool bold) {
  QFont font;
  font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("NSimSun"),
                    QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL SungtiL GB"),
                    QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Source Han Serif SC"),
                    QStringLiteral("AR PL UMing TW")});
  font.setStyleHint(QFont::Serif);
  font.setPointSizeF(pointSize);
  font.setBold(bold);
  font.setItalic(false);
  font.setUnderline(false);
  return font;
}

}  // namespace platform
