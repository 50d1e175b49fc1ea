// The program's grids over a list view; see report_grid.h.
#include "win32/report_grid.h"

#include <commctrl.h>
#include <windowsx.h>

#include <cstring>

#include "platform/twips_scale.h"
#include "win32/form.h"

namespace win32 {
namespace {

constexpr int kDefaultColumnPixels = 64;  // at 96 dpi, for a column without a width of its own

// The clipboard's text has Windows' line ends.
std::wstring clipboardText(const std::string& lines) {
  std::wstring text;
  for (wchar_t c : widen(lines)) {
    if (c == L'\n') text += L'\r';
    text += c;
  }
  return text;
}

}  // namespace

// The list view asks for cell texts through notifications to its parent window, which must pass
// them on to notify(). The extended styles highlight a selected row across all its columns and
// draw the cell borders.
void ReportGrid::attach(HWND list) {
  list_ = list;
  ListView_SetExtendedListViewStyle(list_, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
}

// Brings the list view in step with the state, and can be repeated after each change: surplus
// columns go from the right, existing ones are updated in place, and missing ones are appended.
// shownColumns_ has to match the control's real column count for this to work.
void ReportGrid::show(int dpi) {
  const int columns = state_.cols();
  while (shownColumns_ > columns) ListView_DeleteColumn(list_, --shownColumns_);
  for (int col = 0; col < columns; ++col) {
    // The fixed row is the list view's header; without one the header stays empty.
    std::wstring heading = state_.headerRows() ? widen(state_.text(0, col)) : std::wstring();
    const int twips = state_.colWidth(col);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    column.fmt = LVCFMT_LEFT;
    // A negative width means the column has none of its own: the default 64 pixels become 96 at
    // 144 dpi.
    column.cx = twips >= 0 ? platform::twipsToPixelsAt(twips, dpi) : MulDiv(kDefaultColumnPixels, dpi, 96);
    column.pszText = heading.data();
    if (col < shownColumns_) {
      ListView_SetColumn(list_, col, &column);
    } else {
      ListView_InsertColumn(list_, col, &column);
      ++shownColumns_;
    }
  }
  // List items count from 0 below the header, so 10 grid rows with one header row give 9 items. An
  // empty state could go below zero, hence the clamp in the next line.
  const int bodyRows = state_.rows() - state_.headerRows();
  ListView_SetItemCountEx(list_, bodyRows > 0 ? bodyRows : 0, LVSICF_NOSCROLL);
  // A virtual list stores no cell texts, so cells already on screen are asked for again only when
  // they are repainted.
  InvalidateRect(list_, nullptr, TRUE);
}

bool ReportGrid::notify(NMHDR* header, LRESULT& result) {
  if (header->hwndFrom != list_) return false;
  result = 0;
  switch (header->code) {
    case LVN_GETDISPINFOW: {
      auto* info = reinterpret_cast<NMLVDISPINFOW*>(header);
      if (!(info->item.mask & LVIF_TEXT) || !info->item.pszText || info->item.cchTextMax <= 0) return true;
      // Item 0 is grid row 1 when there is a header row, and grid row 0 when there is none.
      cellText_ = widen(state_.text(info->item.iItem + state_.headerRows(), info->item.iSubItem));
      // Copies at most cchTextMax - 1 characters and always ends the text with a null, so a longer
      // cell is cut off in the display only; copy() takes its text from the state.
      lstrcpynW(info->item.pszText, cellText_.c_str(), info->item.cchTextMax);
      return true;
    }
    case LVN_KEYDOWN: {
      const WORD key = reinterpret_cast<NMLVKEYDOWN*>(header)->wVKey;
      // A negative key state means the key is down. Letter key codes equal the capital letters,
      // whatever Shift or Caps Lock say.
      if (GetKeyState(VK_CONTROL) < 0 && key == 'C') copy();
      if (GetKeyState(VK_CONTROL) < 0 && key == 'A') selectAll();
      return true;
    }
    // A virtual list can report a change over a range of items with the second code instead of one
    // notification per item.
    case LVN_ITEMCHANGED:
    case LVN_ODSTATECHANGED:
      // A click or a key that changes the selection starts a new one, without the header.
      if (!selecting_) headerSelected_ = false;
      return true;
    default:
      return false;
  }
}

bool ReportGrid::command(int id) {
  if (id == kCopy) {
    copy();
  } else if (id == kSelectAll) {
    selectAll();
  } else {
    return false;
  }
  return true;
}

void ReportGrid::showMenu(HWND owner, LPARAM position, const std::vector<MenuItem>& extra) const {
  POINT at{GET_X_LPARAM(position), GET_Y_LPARAM(position)};
  if (at.x == -1 && at.y == -1) {
    // From the keyboard: below the focused row, or at the grid's corner.
    RECT row{};
    const int focused = ListView_GetNextItem(list_, -1, LVNI_FOCUSED);
    if (focused < 0 || !ListView_GetItemRect(list_, focused, &row, LVIR_BOUNDS)) GetClientRect(list_, &row);
    at = POINT{row.left, row.bottom};
    ClientToScreen(list_, &at);
  }
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  const bool anySelected = headerSelected_ || ListView_GetSelectedCount(list_) > 0;
  AppendMenuW(menu, MF_STRING | (anySelected ? 0 : MF_GRAYED), kCopy, L"复制(&C)\tCtrl+C");
  AppendMenuW(menu, MF_STRING, kSelectAll, L"全选(&A)\tCtrl+A");
  for (const MenuItem& item : extra)
    AppendMenuW(menu, MF_STRING | (item.enabled ? 0 : MF_GRAYED), static_cast<UINT_PTR>(item.id),
                widen(item.text).c_str());
  // The choice is not returned here but posted to the owner as WM_COMMAND with a zero lParam,
  // which tells it apart from a control's command.
  TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, owner, nullptr);
  DestroyMenu(menu);
}

// Gives grid row numbers in ascending order: with one header row, items 0 and 2 become rows 1 and
// 3, preceded by 0 if the header is selected too.
std::vector<int> ReportGrid::selectedRows() const {
  std::vector<int> rows;
  if (headerSelected_ && state_.headerRows()) rows.push_back(0);
  for (int item = ListView_GetNextItem(list_, -1, LVNI_SELECTED); item >= 0;
       item = ListView_GetNextItem(list_, item, LVNI_SELECTED))
    rows.push_back(item + state_.headerRows());
  return rows;
}

void ReportGrid::copy() const {
  const std::vector<int> rows = selectedRows();
  if (rows.empty()) return;
  const std::wstring text = clipboardText(state_.copyText(rows));
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  // The clipboard takes only movable global memory, and CF_UNICODETEXT needs the closing null
  // counted in the size above.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!memory) return;
  std::memcpy(GlobalLock(memory), text.c_str(), bytes);
  GlobalUnlock(memory);
  if (OpenClipboard(GetAncestor(list_, GA_ROOT))) {
    EmptyClipboard();
    if (SetClipboardData(CF_UNICODETEXT, memory)) memory = nullptr;  // the clipboard owns it now
    CloseClipboard();
  }
  // Still set when the clipboard could not be opened or refused the data; the block is then ours
  // to free.
  if (memory) GlobalFree(memory);
}

void ReportGrid::selectAll() {
  selecting_ = true;
  // Index -1 applies the state to all items at once. The resulting notifications arrive before the
  // call returns, while selecting_ is still set.
  ListView_SetItemState(list_, -1, LVIS_SELECTED, LVIS_SELECTED);
  selecting_ = false;
  headerSelected_ = state_.headerRows() == 1;
}

}  // namespace win32
