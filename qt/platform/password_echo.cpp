// The mask character comes from a proxy of the application style, so the box keeps its look.
#include "platform/password_echo.h"

#include <QLineEdit>
#include <QProxyStyle>

namespace platform {
namespace {

class PasswordStyle : public QProxyStyle {
 public:
  explicit PasswordStyle(QChar mask) : mask_(mask) {}

  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_LineEdit_PasswordCharacter) return mask_.unicode();
    if (hint == SH_LineEdit_PasswordMaskDelay) return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }

 private:
  QChar mask_;
};

}  // namespace

void setPasswordCharacter(QLineEdit* edit, QChar mask) {
  // The box holds its style through a guarded pointer, so parenting the style to the box is safe
  // whichever of the two Qt deletes first.
  auto* style = new PasswordStyle(mask);
  style->setParent(edit);
  edit->setStyle(style);
  edit->setEchoMode(QLineEdit::Password);
}

}  // namespace platform
