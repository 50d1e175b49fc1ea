// The login window: server name and SA password; OK lists the server's databases into the check
// window, Cancel ends the program.
//
// It exists once, from start-up to the end of the run; after a successful login it stays hidden.
// Nothing but the two buttons (and Enter and Esc, which press them) has a handler.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <array>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

class frmLogin : public QDialog {
  Q_OBJECT

 public:
  // The one login window, created on first use.
  static frmLogin& instance();
  // For tests: destroys the window so the next instance() starts afresh.
  static void resetInstance();

  // The statement whose "name" column OK lists. Tests point it at a query with no rows, the one
  // listing a real server never gives.
  static constexpr const char* kListingStatement = "select name from sysdatabases order by name";
  void setListingStatementForTest(std::string statement);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  frmLogin();
  void cmdOK_Click();
  void cmdCancel_Click();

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
