// The login window's layout and its two handlers.
//
// Geometry is written in twips as the layout gives it. Controls are created in tab order, so
// the focus chain starts at the user-name box; labels are then lowered beneath the text boxes
// they overlap.
#include "login/frm_login.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QStringList>
#include <QPainter>
#include <QPushButton>
#include <cstdint>
#include <memory>
#include <vector>

#include "check/frm_update.h"
#include "db/connection.h"
#include "db/recordset.h"
#include "platform/error_guard.h"
#include "platform/fonts.h"
#include "platform/integer16.h"
#include "platform/password_echo.h"
#include "platform/text.h"
#include "platform/twips.h"
#include "platform/window_frame.h"
#include "resources/images.h"
#include "startup/mod_login.h"

namespace {

std::unique_ptr<frmLogin> theWindow;

QString toQString(const std::string& text) { return QString::fromStdString(text); }

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, QRect geometry) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  label->setGeometry(geometry);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setAutoFillBackground(true);
  return label;
}

QLineEdit* makeTextBox(QWidget* parent, const char* name, const QString& text, QRect geometry) {
  auto* box = new QLineEdit(text, parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setGeometry(geometry);
  return box;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text, QRect geometry) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(geometry);
  return button;
}

// The demo (scripts/run) sets this when its stand-in could not take the default port, so that
// the box starts as the user would otherwise have to fill it; nothing else sets it.
QString initialServerName() {
  const QString demo = qEnvironmentVariable("ACCTCHECK_DEMO_SERVER");
  return demo.isEmpty() ? QStringLiteral("127.0.0.1") : demo;
}

}  // namespace

frmLogin& frmLogin::instance() {
  if (!theWindow) {
    theWindow.reset(new frmLogin);
    // Widgets must go before the application does; this runs first thing in its destructor.
    qAddPostRoutine(&frmLogin::resetInstance);
  }
  return *theWindow;
}

void frmLogin::resetInstance() {
  theWindow.reset();
  qRemovePostRoutine(&frmLogin::resetInstance);
}

void frmLogin::setListingStatementForTest(std::string statement) {
  listingStatement_ = std::move(statement);
}

frmLogin::frmLogin() : QDialog(nullptr) {
  using platform::twipsRect;
  setObjectName(QStringLiteral("frmLogin"));
  setWindowTitle(QStringLiteral("连接SQL数据库"));
  setWindowIcon(resources::programIcon());
  // A fixed dialog frame with system menu and close box only, out of the task bar. It stays an
  // ordinary top-level window, so closing it ends the program while no other window exists.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(platform::twipsToPixels(7980), platform::twipsToPixels(5910));
  platform::setFixedDialogFrame(*this);
  platform::centreOnScreen(*this);
  picture_ = resources::backgroundPicture();

  txtUserName =
      makeTextBox(this, "txtUserName", QStringLiteral("SA"), twipsRect(3840, 3840, 2205, 345));
  txtPassword = makeTextBox(this, "txtPassword", QString(), twipsRect(3840, 4350, 2205, 345));
  platform::setPasswordCharacter(txtPassword, QLatin1Char('*'));
  cmdOK = makeButton(this, "cmdOK", QStringLiteral("确定"), twipsRect(3000, 4800, 1140, 390));
  cmdOK->setDefault(true);
  cmdCancel =
      makeButton(this, "cmdCancel", QStringLiteral("取消"), twipsRect(4620, 4800, 1140, 390));
  txtServerName =
      makeTextBox(this, "txtServerName", initialServerName(), twipsRect(3840, 3360, 2205, 345));
  lblLabels[3] =
      makeLabel(this, "lblLabels(3)", QStringLiteral("服务器："), twipsRect(2880, 3360, 1320, 270));
  lblLabels[0] = makeLabel(this, "lblLabels(0)", QStringLiteral("用户名称："),
                           twipsRect(2880, 3960, 1320, 270));
  lblLabels[1] =
      makeLabel(this, "lblLabels(1)", QStringLiteral("密码："), twipsRect(2880, 4440, 1080, 270));
  Label1 = makeLabel(this, "Label1", QStringLiteral("温馨提示：请在使用工具前做好账套的备份！"),
                     twipsRect(1920, 5400, 5295, 375));
  Label1->setFont(platform::songFont(12, true));
  QPalette red = Label1->palette();
  red.setColor(QPalette::WindowText, QColor(255, 0, 0));
  Label1->setPalette(red);

  for (QLabel* label : {lblLabels[3], lblLabels[0], lblLabels[1], Label1}) label->lower();
  QWidget::setTabOrder(txtUserName, txtPassword);
  QWidget::setTabOrder(txtPassword, cmdOK);
  QWidget::setTabOrder(cmdOK, cmdCancel);
  QWidget::setTabOrder(cmdCancel, txtServerName);

  connect(cmdOK, &QPushButton::clicked, this,
          [this] { platform::guard([this] { cmdOK_Click(); }); });
  connect(cmdCancel, &QPushButton::clicked, this,
          [this] { platform::guard([this] { cmdCancel_Click(); }); });
}

void frmLogin::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawPixmap(0, 0, picture_);
}

void frmLogin::keyPressEvent(QKeyEvent* event) {
  // Esc presses the cancel button; the dialog's own Esc handling would only hide the window.
  if (event->matches(QKeySequence::Cancel)) {
    cmdCancel->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

void frmLogin::cmdOK_Click() {
  using modLogin::cn;
  using modLogin::rs;
  modLogin::strServer = platform::trimSpaces(txtServerName->text().toStdString());
  modLogin::strUserID = "SA";
  modLogin::strPassword = platform::trimSpaces(txtPassword->text().toStdString());
  modLogin::OpenConnection("master");
  rs = cn->Execute(listingStatement_, -1);

  QStringList dbNames;
  std::int16_t last = -1;
  while (!rs->Eof()) {
    const auto value = rs->Fields("name");
    if (!value) throw platform::RunTimeError(platform::kErrInvalidUseOfNull, "无效使用 Null");
    const QString name = toQString(platform::trimSpaces(*value));
    platform::incrementInteger(last);
    dbNames.append(name);
    rs->MoveNext();
  }
  rs->Close();
  rs.reset();

  if (last == -1) {
    platform::showMessageBox(QMessageBox::NoIcon, QStringLiteral("没有符合的账套数据库，请检查"), this);
    cn->Close();
    return;
  }

  frmUpdate& update = frmUpdate::instance();
  // The lists are filled as a loop over j = 0 .. last would fill them, entry j at index j of
  // each, but in one model change per list: 32,767 names one at a time cost far more than the
  // listing itself. That loop counts in 16 bits too, and its final step, past the last index,
  // overflows when the last index is 32767 (32,768 names).
  std::int16_t pastLast = last;
  platform::incrementInteger(pastLast);
  update.addEntries(dbNames);
  hide();
  cn->Close();
  update.show();
}

void frmLogin::cmdCancel_Click() { platform::endProgram(0); }
