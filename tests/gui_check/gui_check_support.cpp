// The shared helpers of the check window's tests; see gui_check_support.h. They act through the
// widgets as a user would (clicks, keys, an input method for Chinese) and read the server only
// through the tool's own database layer.
#include "gui_check_support.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "check/frm_update.h"
#include "database_snapshot.h"
#include "db/connection.h"
#include "login/frm_login.h"
#include "platform/flex_grid.h"
#include "startup/mod_login.h"

namespace guicheck {

void logIn(const std::string& dataSource) {
  frmUpdate::resetInstance();
  frmLogin::resetInstance();
  if (!modLogin::cn) modLogin::cn = std::make_unique<db::Connection>();
  frmLogin& login = frmLogin::instance();
  login.findChild<QLineEdit*>(QStringLiteral("txtServerName"))->setText(QString::fromStdString(dataSource));
  login.findChild<QLineEdit*>(QStringLiteral("txtPassword"))->setText(QString::fromLatin1(kPassword));
  login.show();
  QTest::mouseClick(login.findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
  frmUpdate& window = frmUpdate::instance();
  QVERIFY(window.isVisible());
  window.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&window));
}

QStringList gridColumn0(const platform::FlexGrid& grid) {
  QStringList texts;
  for (int row = 0; row < grid.rows(); ++row) texts << grid.text(row, 0);
  return texts;
}

void pickWithMouse(QComboBox* list, const QString& text) {
  const int row = list->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  QVERIFY2(row >= 0, qPrintable(text));
  list->showPopup();
  QAbstractItemView* view = list->view();
  const QModelIndex index = view->model()->index(row, list->modelColumn(), view->rootIndex());
  view->scrollTo(index);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
  QVERIFY(!view->isVisible());
}

void pickWithArrowKeys(QComboBox* list, const QString& text) {
  const int row = list->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  QVERIFY2(row >= 0, qPrintable(text));
  while (list->currentIndex() < row) QTest::keyClick(list->lineEdit(), Qt::Key_Down);
  while (list->currentIndex() > row) QTest::keyClick(list->lineEdit(), Qt::Key_Up);
}

void typeInto(QComboBox* list, const QString& text, int finish) {
  QLineEdit* edit = list->lineEdit();
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  // Latin letters come as keys; Chinese comes from an input method as committed text.
  for (const QChar ch : text) {
    if (ch.unicode() < 0x80) {
      QTest::keyClick(edit, ch.toLatin1());
    } else {
      QInputMethodEvent commit;
      commit.setCommitString(QString(ch));
      QApplication::sendEvent(edit, &commit);
    }
  }
  if (finish != 0) QTest::keyClick(edit, static_cast<Qt::Key>(finish));
  if (finish == Qt::Key_Tab) QVERIFY(!edit->hasFocus());
}

QStringList databaseSnapshot(const std::string& dataSource) {
  QStringList lines;
  for (const std::string& line : testsupport::databaseSnapshot(dataSource, kPassword))
    lines << QString::fromStdString(line);
  return lines;
}

}  // namespace guicheck
