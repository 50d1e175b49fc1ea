// The check window in Win32: the two database lists, the compare button, the result grid, the
// link. What its handlers do is the core's (core/check_window.h); this class holds the controls,
// their layout from the core's table and the wiring.
//
// The grid is a report-style list view with a fixed header row (win32/report_grid.h); it draws
// from a GridState, whose rows it asks for as it shows them, so binding the result copies no
// row. Its right-click menu adds "查看超长数据…", which opens 超长数据明细 on the last check's
// pair. The window exists once, created hidden by the login's first entry.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/check_window.h"
#include "core/login_window.h"
#include "win32/form.h"
#include "win32/report_grid.h"

namespace win32 {
class frmDataLook;
}

namespace win32 {

class frmUpdate : public Form, public core::CheckLists, private core::CheckView, private core::ResultGrid {
 public:
  static frmUpdate& instance();
  ~frmUpdate() override;

  // core::CheckLists
  void addEntries(const std::vector<std::string>& names) override;
  void show() override;

 private:
  frmUpdate();

  void command(int id, int code, HWND control) override;
  LRESULT notify(NMHDR* header) override;
  void close() override;
  bool message(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  // "查看超长数据…": a new 超长数据明细 in place of the last one.
  void DataLook_Click();

  // core::CheckView
  std::string comboYSdataText() override;
  std::string comboDatabaseText() override;
  std::string comboDatabaseItem(std::int16_t index) override;
  core::ResultGrid& MSHFlexGrid1() override { return *this; }

  // core::ResultGrid, over the list view
  void setFixedRows(int count) override;
  void setFixedCols(int count) override;
  void setCols(int count) override;
  void setColWidth(int col, int twips) override;
  void setDataSource(std::shared_ptr<const platform::GridSource> source) override;
  void addItem(const std::string& text, std::int16_t index) override;
  int rows() const override;
  void showGrid() { grid_.show(dpi()); }

  HWND frameStep1 = nullptr;
  HWND labelStep1 = nullptr;
  HWND MSHFlexGrid1_ = nullptr;
  HWND Label5 = nullptr;
  HWND Label6 = nullptr;
  HWND Label3 = nullptr;
  HWND frameStep4 = nullptr;
  HWND cmdUpdate = nullptr;
  HWND comboDatabase = nullptr;
  HWND comboYSdata = nullptr;
  HWND Label1 = nullptr;
  HWND Label2 = nullptr;

  ReportGrid grid_;
  std::unique_ptr<core::CheckWindow> core_;
  std::unique_ptr<frmDataLook> dataLook_;
};

}  // namespace win32
