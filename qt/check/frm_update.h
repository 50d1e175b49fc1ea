// The check window in Qt: the two database lists, the compare button, the result grid, the
// link. What its handlers do is the core's (core/check_window.h); this class holds the controls,
// their layout from the core's tables and the wiring.
//
// It exists once; the login window creates it (hidden) by filling its lists and then shows it.
// Only three things have handlers: a pick in comboDatabase, the compare button and the support
// link. Closing it ends the program.
#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "core/check_window.h"
#include "core/layout.h"
#include "core/login_window.h"

class QAction;
class QComboBox;
class QLabel;
class QPushButton;

namespace platform {
class FlexGrid;
}

// The support web site: the text of Label6 and the address its click opens.
inline constexpr const char* strSupportUrl = core::strSupportUrl;

class frmUpdate : public QWidget, public core::CheckLists {
  Q_OBJECT

 public:
  // The one check window, created hidden on first use.
  static frmUpdate& instance();
  // For tests: destroys the window so the next instance() starts afresh.
  static void resetInstance();
  // Loads the fonts of the window's texts and draws their glyphs off screen, so that creating
  // and first showing the window later waits for none of it. Creates no window.
  static void prepareFonts();

  ~frmUpdate() override;

  // core::CheckLists, as the login fills and shows the window: `names` go at the end of both
  // lists, in order, the normal list first, in one model change per list.
  void addEntries(const std::vector<std::string>& names) override;
  void show() override;

  QComboBox* comboDatabase() const;   // the normal account-set list
  QComboBox* comboYSdata() const;     // the problem account-set list
  platform::FlexGrid* MSHFlexGrid1() const;
  const std::string& strNormalDb() const;
  // The result grid's "查看超长数据…": enabled while the grid holds a column line.
  QAction* dataLookAction() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  frmUpdate();
  void DataLook_Click();

  struct Controls;
  class View;
  std::unique_ptr<Controls> c_;  // the pointers; the widgets are owned through Qt's parent chain
  std::unique_ptr<View> view_;   // the controls as the core's CheckView
  std::unique_ptr<core::CheckWindow> core_;
  // Set while comboDatabase's edit field finishes editing: the list then reports typed text
  // that matches an entry as if it were picked.
  bool typingFinishes_ = false;
};
