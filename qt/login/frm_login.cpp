// The Qt login window: its controls from the core's layout table, and the wiring of its two
// buttons to the core's handlers.
//
// Geometry comes in twips from core/layout.h. Controls are created in tab order, so
// the focus chain starts at the user-name box; labels are then lowered beneath the text boxes
// they overlap.
#include "login/frm_login.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <memory>

#include "check/check_lists.h"
#include "check/qt_layout.h"
#include "core/layout.h"
#include "platform/error_guard.h"
#include "platform/password_echo.h"
#include "platform/twips.h"
#include "platform/window_frame.h"
#include "resources/images.h"

namespace {

namespace layout = core::loginLayout;
using qtshell::geometryOf;
using qtshell::nameOf;
using qtshell::textOf;

std::unique_ptr<frmLogin> theWindow;

QLabel* makeLabel(QWidget* parent, const core::ControlLayout& control) {
  return qtshell::makeLabel(parent, control, qtshell::Background::Opaque);
}

QLineEdit* makeTextBox(QWidget* parent, const core::ControlLayout& control) {
  auto* box = new QLineEdit(textOf(control), parent);
  box->setObjectName(nameOf(control));
  box->setGeometry(geometryOf(control));
  return box;
}

QPushButton* makeButton(QWidget* parent, const core::ControlLayout& control) {
  auto* button = new QPushButton(textOf(control), parent);
  button->setObjectName(nameOf(control));
  button->setGeometry(geometryOf(control));
  return button;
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
  setObjectName(QStringLiteral("frmLogin"));
  setWindowTitle(QString::fromUtf8(layout::kTitle));
  setWindowIcon(resources::programIcon());
  // A fixed dialog frame with system menu and close box only, out of the task bar. It stays an
  // ordinary top-level window, so closing it ends the program while no other window exists.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(platform::twipsToPixels(layout::kClientWidth),
               platform::twipsToPixels(layout::kClientHeight));
  platform::setFixedDialogFrame(*this);
  platform::centreOnScreen(*this);
  picture_ = resources::backgroundPicture();

  txtUserName = makeTextBox(this, layout::txtUserName);
  txtPassword = makeTextBox(this, layout::txtPassword);
  platform::setPasswordCharacter(txtPassword, QLatin1Char(layout::kPasswordCharacter));
  cmdOK = makeButton(this, layout::cmdOK);
  cmdOK->setDefault(true);
  cmdCancel = makeButton(this, layout::cmdCancel);
  txtServerName = makeTextBox(this, layout::txtServerName);
  txtServerName->setText(QString::fromStdString(core::initialServerName()));
  lblLabels[3] = makeLabel(this, layout::lblLabels3);
  lblLabels[0] = makeLabel(this, layout::lblLabels0);
  lblLabels[1] = makeLabel(this, layout::lblLabels1);
  Label1 = makeLabel(this, layout::Label1);

  for (QLabel* label : {lblLabels[3], lblLabels[0], lblLabels[1], Label1}) label->lower();
  QWidget::setTabOrder(txtUserName, txtPassword);
  QWidget::setTabOrder(txtPassword, cmdOK);
  QWidget::setTabOrder(cmdOK, cmdCancel);
  QWidget::setTabOrder(cmdCancel, txtServerName);

  connect(cmdOK, &QPushButton::clicked, this,
          [this] { platform::guard([this] { core::cmdOK_Click(*this, listingStatement_); }); });
  connect(cmdCancel, &QPushButton::clicked, this,
          [] { platform::guard([] { core::cmdCancel_Click(); }); });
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

std::string frmLogin::txtServerNameText() { return txtServerName->text().toStdString(); }

std::string frmLogin::txtPasswordText() { return txtPassword->text().toStdString(); }

void frmLogin::showMessage(const std::string& text) {
  platform::showMessageBox(QMessageBox::NoIcon, QString::fromStdString(text), this);
}

void frmLogin::hide() { QDialog::hide(); }

core::CheckLists& frmLogin::checkWindow() { return qtshell::checkWindowLists(); }
