// A report-style list view over a GridState, as both of the program's grids show it: the fixed
// row is the list view's header, the rows are asked for as they are shown (a virtual list), and
// the grid copies as the result grid does: Ctrl+C or 复制 puts the selected rows on the
// clipboard as tab-separated lines, Ctrl+A or 全选 selects every row and the header with them.
// The right-click menu holds 复制 and 全选, then whatever items the window adds.
//
// The menu's commands reach the window as WM_COMMAND from a menu; the window hands them to
// command() first.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <vector>

#include "platform/grid_state.h"

namespace win32 {

class ReportGrid {
 public:
  // The menu's own command ids; a window's items use others.
  static constexpr int kCopy = 0xE100;
  static constexpr int kSelectAll = 0xE101;

  struct MenuItem {
    int id;
    std::string text;  // UTF-8
    bool enabled;
  };

  // Takes over `list`, a report list view made with LVS_OWNERDATA.
  void attach(HWND list);
  HWND hwnd() const { return list_; }
  platform::GridState& state() { return state_; }
  const platform::GridState& state() const { return state_; }

  // Shows the state: its columns, their widths at `dpi`, the header row and the row count. The
  // scroll position stays where it is.
  void show(int dpi);
  // The list view's notifications (cell texts, Ctrl+C, Ctrl+A, selection changes); true when
  // `header` was one of them.
  bool notify(NMHDR* header, LRESULT& result);
  // 复制 and 全选 from the menu; true when `id` was one of them.
  bool command(int id);
  // The right-click menu for a WM_CONTEXTMENU at `position` (screen coordinates, or -1, -1
  // from the keyboard), its commands sent to `owner`.
  void showMenu(HWND owner, LPARAM position, const std::vector<MenuItem>& extra) const;

  void copy() const;
  void selectAll();
  // The grid rows selected, the header first when 全选 took it.
  std::vector<int> selectedRows() const;

 private:
  HWND list_ = nullptr;
  platform::GridState state_;
  int shownColumns_ = 0;
  bool headerSelected_ = false;
  bool selecting_ = false;  // inside selectAll: its own selection changes keep the header
  std::wstring cellText_;   // the text last handed to the list view
};

}  // namespace win32
