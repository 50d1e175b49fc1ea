// The check window: the two database lists, the compare button, the result grid, the link.
#pragma once

#include <QWidget>
#include <string>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace platform {
class FlexGrid;
}

class frmUpdate : public QWidget {
  Q_OBJECT

 public:
  // The one check window, created hidden on first use.
  static frmUpdate& instance();
  // For tests: destroys the window so the next instance() starts afresh.
  static void resetInstance();

  QComboBox* comboDatabase() const;   // the normal account-set list
  QComboBox* comboYSdata() const;     // the problem account-set list
  platform::FlexGrid* MSHFlexGrid1() const;
  const std::string& strNormalDb() const;

 private:
  frmUpdate();
  struct Controls;
  Controls* c_ = nullptr;  // owned through Qt's parent chain
  std::string strNormalDb_;
};
