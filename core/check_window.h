// What the check window frmUpdate does, without a window toolkit: a pick in the normal list
// stores strNormalDb, the compare button runs the check on the server and ShowResult reads
// tempdb..temp into the grid, and the support link starts the web site's program.
//
// A shell (qt/check, win32/) implements CheckView over its controls, owns one CheckWindow and
// calls its handlers inside its error guard; whatever they throw ends the program by the
// failure convention.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/data_look_run.h"
#include "platform/grid_source.h"

namespace core {

// The members of the grid control MSHFlexGrid1 that ShowResult uses, in the classic control's
// terms: rows and columns counted from 0, widths in twips.
class ResultGrid {
 public:
  virtual ~ResultGrid() = default;
  virtual void setFixedRows(int count) = 0;
  virtual void setFixedCols(int count) = 0;
  virtual void setCols(int count) = 0;
  virtual void setColWidth(int col, int twips) = 0;
  // Replaces every row with one row per record of `source`, from row 0; the grid keeps it.
  virtual void setDataSource(std::shared_ptr<const platform::GridSource> source) = 0;
  // Inserts a row at `index` with `text` (UTF-8) in its first cell.
  virtual void addItem(const std::string& text, std::int16_t index) = 0;
  virtual int rows() const = 0;  // fixed rows included
};

// The check window's controls, as its handlers use them.
class CheckView {
 public:
  virtual ~CheckView() = default;
  virtual std::string comboYSdataText() = 0;    // what the problem list shows, UTF-8
  virtual std::string comboDatabaseText() = 0;  // what the normal list shows, UTF-8
  // The text of entry `index` of the normal list, UTF-8.
  virtual std::string comboDatabaseItem(std::int16_t index) = 0;
  virtual ResultGrid& MSHFlexGrid1() = 0;
};

// The header text above the result lines, trailing blank included.
inline constexpr char kResultHeader[] = "有问题的记录 ";
inline constexpr char kResultQuery[] = "select * from tempdb..temp";

class CheckWindow {
 public:
  explicit CheckWindow(CheckView& view) : view_(view) {}

  // A pick of entry `index` in comboDatabase, by the mouse or the arrow keys.
  void comboDatabase_Click(std::int16_t index);
  // The compare button: the check run, then ShowResult.
  void cmdUpdate_Click();
  // The support link: "explorer <address>" minimized on Windows, the desktop's opener elsewhere.
  void Label6_Click();

  // The last pick of comboDatabase, the initial catalog of the check's connections.
  const std::string& strNormalDb() const { return strNormalDb_; }

  // Whether the grid holds a column line since the last ShowResult: "查看超长数据…" then applies.
  bool hasColumnLines() const { return hasColumnLines_; }
  // The look at the data of the last check: its pair of account sets, on a connection of its
  // own to the problem one, with the login's values.
  DataLookRun::Settings dataLookSettings(long timeoutSeconds) const;

 private:
  void ShowResult();

  CheckView& view_;
  std::string strNormalDb_;
  std::string checkedProblemDb_, checkedNormalDb_;  // the lists' texts at the last compare
  bool hasColumnLines_ = false;
};

}  // namespace core
