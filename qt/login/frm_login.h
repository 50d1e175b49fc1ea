// The login window in Qt: server name and SA password; OK lists the server's databases into the
// check window, Cancel ends the program. What the buttons do is the core's (core/login_window.h);
// this class holds the controls, their layout from the core's tables and the wiring.
//
// It exists once, from start-up to the end of the run; after a successful login it stays hidden.
// Nothing but the two buttons (and Enter and Esc, which press them) has a handler.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <array>
#include <string>

#include "core/login_window.h"

class QLabel;
class QLineEdit;
class QPushButton;

class frmLogin : public QDialog, private core::LoginView {
  Q_OBJECT

 public:
  // The one login window, created on first use.
  static frmLogin& instance();
  // For tests: destroys the window so the next instance() starts afresh.
  static void resetInstance();

  // The statement whose "name" column OK lists. Tests point it at a query with no rows, the one
  // listing a real server never gives.
  static constexpr const char* kListingStatement = core::kListingStatement;
  void setListingStatementForTest(std::string statement);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  frmLogin();

  // core::LoginView
  std::string txtServerNameText() override;
  std::string txtPasswordText() override;
  void showMessage(const std::string& text) override;
  void hide() override;
  core::CheckLists& checkWindow() override;

  QLineEdit* txtUserName = nullptr;
  QLineEdit* txtPassword = nullptr;
  QPushButton* cmdOK = nullptr;
  QPushButton* cmdCancel = nullptr;
  QLineEdit* txtServerName = nullptr;
  // The label array; element 2 does not exist.
  std::array<QLabel*, 4> lblLabels{};
  QLabel* Label1 = nullptr;

  QPixmap picture_;
  std::string listingStatement_ = kListingStatement;
};
