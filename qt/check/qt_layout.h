// The core's layout tables in Qt's terms: a control's rectangle in pixels, its font and its
// colours. Shared by the two Qt windows.
#pragma once

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QRect>
#include <QString>

#include "core/layout.h"
#include "platform/fonts.h"
#include "platform/twips.h"

namespace qtshell {

inline QRect geometryOf(const core::ControlLayout& control) {
  return platform::twipsRect(control.left, control.top, control.width, control.height);
}

inline QString nameOf(const core::ControlLayout& control) {
  return QString::fromLatin1(control.name);
}

inline QString textOf(const core::ControlLayout& control) { return QString::fromUtf8(control.text); }

inline QColor colourOf(const core::Rgb& rgb) { return QColor(rgb.red, rgb.green, rgb.blue); }

// The platform's control font, set on a control explicitly so a frame's caption font (bold,
// 15 pt) does not pass to the controls inside it.
inline QFont defaultControlFont() {
  QFont font = QApplication::font();
  font.setResolveMask(QFont::AllPropertiesResolved);
  return font;
}

// "宋体" at the table's size, or the control font when the table gives none.
inline QFont fontOf(const core::ControlLayout& control) {
  return control.songPoints > 0 ? platform::songFont(control.songPoints, control.bold)
                                : defaultControlFont();
}

// A label as the table gives it: plain text from the top-left corner, its font and colours.
// An opaque label fills its background (the table's colour or the window's); another lets its
// window show through unless the table gives a background colour.
enum class Background { Opaque, Transparent };
inline QLabel* makeLabel(QWidget* parent, const core::ControlLayout& control,
                         Background background) {
  auto* label = new QLabel(textOf(control), parent);
  label->setObjectName(nameOf(control));
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setGeometry(geometryOf(control));
  label->setFont(fontOf(control));
  QPalette palette = label->palette();
  if (control.textColour) palette.setColor(QPalette::WindowText, colourOf(*control.textColour));
  if (control.backColour) palette.setColor(QPalette::Window, colourOf(*control.backColour));
  label->setPalette(palette);
  label->setAutoFillBackground(background == Background::Opaque || control.backColour);
  return label;
}

}  // namespace qtshell
