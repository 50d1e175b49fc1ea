// The shared helpers of the check window's tests; see gui_check_support.h. They act through the
// widgets as a user would (clicks, keys, an input method for Chinese) and read the server only
// through the tool's own database layer.
#include "gui_check_support.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>
#include <cstdio>

#include "check/frm_update.h"
#include "db/connection.h"
#include "db/data_source.h"
#include "db/recordset.h"
#include "login/frm_login.h"
#include "platform/error_guard.h"
#include "platform/flex_grid.h"
#include "startup/mod_login.h"

namespace guicheck {
namespace {

// Delimited identifier, written here rather than taken from the code under test.
std::string bracketed(const std::string& name) {
  std::string text = "[";
  for (char ch : name) {
    text += ch;
    if (ch == ']') text += ']';
  }
  return text + "]";
}

std::shared_ptr<const db::DataSource> query(db::Connection& cn, const std::string& sql) {
  db::Recordset rs;
  rs.Open(sql, cn, db::adOpenStatic, db::adLockReadOnly);
  auto rows = rs.DataSource();
  rs.Close();
  return rows;
}

QString cellText(const db::DataSource& rows, std::size_t row, std::size_t col) {
  const auto& value = rows.value(row, col);
  return value ? QString::fromStdString(*value) : QStringLiteral("<NULL>");
}

}  // namespace

ErrorBoxWatch::ErrorBoxWatch() { qApp->installEventFilter(this); }

bool ErrorBoxWatch::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show && watched->objectName() == platform::kRunTimeErrorBoxName) {
    auto* box = qobject_cast<QMessageBox*>(watched);
    std::fprintf(stderr, "run-time error box: %s\n",
                 box ? box->text().toUtf8().constData() : "(no text)");
    if (box) QMetaObject::invokeMethod(box, &QDialog::reject, Qt::QueuedConnection);
  }
  return false;
}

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
  db::Connection cn;
  cn.setConnectionString("Provider=SQLOLEDB.1;User ID=SA;PWD=" + std::string(kPassword) +
                         ";Initial Catalog=master;Data Source=" + dataSource);
  cn.Open();
  QStringList lines;
  const auto databases = query(cn, "select name from master..sysdatabases");
  for (std::size_t d = 0; d < databases->rowCount(); ++d) {
    const std::string database = *databases->value(d, 0);
    if (database == "tempdb") continue;
    const QString name = QString::fromStdString(database);
    lines << QStringLiteral("database ") + name;
    const std::string db = bracketed(database);
    const auto columns =
        query(cn, "select o.name, c.name, c.xtype, c.length, c.colid from " + db +
                      "..sysobjects o inner join " + db + "..syscolumns c on o.id=c.id where o.xtype='U'");
    QStringList tables;
    for (std::size_t r = 0; r < columns->rowCount(); ++r) {
      QStringList fields;
      for (std::size_t c = 0; c < columns->columnCount(); ++c) fields << cellText(*columns, r, c);
      lines << name + QStringLiteral(" column ") + fields.join(QLatin1Char('|'));
      if (!tables.contains(fields[0])) tables << fields[0];
    }
    for (const QString& table : tables) {
      const auto rows = query(cn, "select * from " + db + ".." + bracketed(table.toStdString()));
      for (std::size_t r = 0; r < rows->rowCount(); ++r) {
        QStringList fields;
        for (std::size_t c = 0; c < rows->columnCount(); ++c) fields << cellText(*rows, r, c);
        lines << name + QStringLiteral(" row ") + table + QLatin1Char(' ') +
                 fields.join(QLatin1Char('|'));
      }
    }
  }
  cn.Close();
  lines.sort();
  return lines;
}

}  // namespace guicheck
