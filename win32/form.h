// The Win32 shell's small window layer: UTF-8 and UTF-16, the window's own DPI, "宋体" fonts,
// controls placed from the core's layout tables, and the base of both windows (colours of
// labels, re-layout when the window moves to a monitor of another DPI, the error guard).
//
// Left out: anything a window does when a button is pressed; that is the core's.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <vector>

#include "core/layout.h"
#include "platform/error_policy.h"

namespace win32 {

std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& wide);
std::string windowText(HWND window);  // UTF-8

// The DPI the window is drawn at: its monitor's where the system knows per-monitor DPI, else
// the system's.
int dpiOf(HWND window);

// The modal box with the program's title as caption and one OK button.
void showMessage(HWND owner, const std::string& text, UINT icon);

// The run-time error box: MB_ICONERROR, then the program ends (platform::guardWith).
void showErrorBox(long number, const std::string& description);

template <class Handler>
void guard(Handler&& handler) noexcept {
  platform::guardWith(handler, showErrorBox);
}

// One child control made from a layout row, with the position of its container (twips) added,
// so controls inside a frame are placed as the table gives them.
struct Placed {
  const core::ControlLayout* layout;
  HWND window;
  int originLeft;  // twips
  int originTop;   // twips
  HFONT font = nullptr;  // owned by the form; nullptr: the default control font
};

class Form {
 public:
  virtual ~Form();
  HWND hwnd() const { return window_; }

 protected:
  // Registers the class once and creates the top-level window, hidden, with a client area of
  // `clientWidth` by `clientHeight` twips at the window's DPI, centred on its monitor's work area.
  void create(const wchar_t* className, const char* title, int clientWidth, int clientHeight,
              DWORD style, DWORD exStyle, HWND owner);

  // Creates a control of `windowClass` for `layout`; controls are made in tab order, each placed
  // below the ones before in the Z order, which is the order Tab follows.
  HWND add(const wchar_t* windowClass, DWORD style, const core::ControlLayout& layout,
           int id = 0, int originLeft = 0, int originTop = 0, DWORD exStyle = 0);

  // Destroys the window, for a form that goes before the program ends; its messages stop here.
  void destroy();

  // Places every control and sets its font for the window's current DPI.
  void layOut();
  int dpi() const { return dpi_; }
  int pixels(int twips) const;

  // Handlers of the window's own messages; the default ones do nothing.
  virtual void command(int id, int code, HWND control) {
    (void)id, (void)code, (void)control;
  }
  virtual LRESULT notify(NMHDR* header) {
    (void)header;
    return 0;
  }
  virtual void paint(HDC dc) { (void)dc; }
  // Any other message (timers, the window's own WM_APP messages, WM_CONTEXTMENU); true when
  // handled, with `result` set. The default handles none.
  virtual bool message(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    (void)message, (void)wParam, (void)lParam, (void)result;
    return false;
  }
  virtual void close() = 0;
  virtual LRESULT defaultId() { return 0; }
  // Whether labels fill their own background (the login window's labels are opaque).
  virtual bool opaqueLabels() const { return true; }

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT colourStatic(HDC dc, HWND control);
  void clearFonts();

  HWND window_ = nullptr;
  int dpi_ = 96;
  int clientWidth_ = 0, clientHeight_ = 0;  // twips
  std::vector<Placed> controls_;
  HFONT defaultFont_ = nullptr;
  std::vector<HBRUSH> brushes_;
};

// The message loop's keyboard navigation: Tab, Enter, Esc and the arrow keys as in a dialog,
// for whichever of the program's windows `message` is for.
bool dialogMessage(MSG& message);

}  // namespace win32
