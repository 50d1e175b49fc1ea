// The Win32 shell's window layer; see form.h.
#include "win32/form.h"

#include <commctrl.h>

#include <algorithm>

#include "platform/twips_scale.h"

namespace win32 {
namespace {

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using AdjustForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

// Windows 10 1607 and later only; on older systems the system DPI applies.
template <class Fn>
Fn user32Function(const char* name) {
  // GetModuleHandleW adds no reference, so the handle is kept for the life of the program and not
  // freed. A function that user32 does not export comes back as nullptr, so callers test the
  // pointer before using it.
  static HMODULE user32 = GetModuleHandleW(L"user32.dll");
  return user32 ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(user32, name)))
                : nullptr;
}

int systemDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : platform::kDefaultDpi;
  if (screen) ReleaseDC(nullptr, screen);
  // A missing screen DC and a reported zero both end as kDefaultDpi, so controlFont can divide by
  // the result.
  return dpi > 0 ? dpi : platform::kDefaultDpi;
}

HFONT songFont(double points, bool bold, int dpi) {
  LOGFONTW font{};
  // A negative height asks for the height of the characters without internal leading, which is
  // what a point size measures. Adding 0.5 before the cast rounds to the nearest pixel: 11 points
  // at 96 dpi is 14.67, then 15.17, cut to 15.
  font.lfHeight = -static_cast<LONG>(points * dpi / 72.0 + 0.5);
  font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  font.lfCharSet = GB2312_CHARSET;
  font.lfQuality = DEFAULT_QUALITY;
  wcscpy(font.lfFaceName, L"宋体");
  return CreateFontIndirectW(&font);
}

// The platform's control font: the message font the user has chosen, at the window's DPI.
HFONT controlFont(int dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  LOGFONTW font = metrics.lfMessageFont;
  // The metrics are scaled for the system DPI, so the height is multiplied by the window's DPI
  // over the system's: -12 at 96 becomes -18 at 144. The sign is kept, and with it the meaning of
  // a negative height.
  font.lfHeight = MulDiv(font.lfHeight, dpi, systemDpi());
  return CreateFontIndirectW(&font);
}

// Top-level windows between create() and destroy(); dialogMessage looks here to tell the program's
// own windows from others.
std::vector<HWND>& forms() {
  static std::vector<HWND> all;
  return all;
}

}  // namespace

std::wstring widen(const std::string& utf8) {
  if (utf8.empty()) return {};
  // The first call has no buffer and returns the length needed; the second one converts. The
  // explicit input length leaves the terminator out of the count and keeps zero characters inside
  // the text. Empty text has returned already, because the API treats a length of 0 as an error.
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

std::string narrow(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length,
                      nullptr, nullptr);
  return utf8;
}

std::string windowText(HWND window) {
  // GetWindowTextW counts the terminator in the buffer size, hence the extra character. The
  // reported length can be larger than the real text, so the string is then cut to the number of
  // characters copied.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return narrow(text);
}

int dpiOf(HWND window) {
  // Looked up once, at the first call. A null function, a null window or a DPI of 0 all fall
  // through to the system DPI.
  static const auto forWindow = user32Function<GetDpiForWindowFn>("GetDpiForWindow");
  if (forWindow && window) {
    const UINT dpi = forWindow(window);
    if (dpi > 0) return static_cast<int>(dpi);
  }
  return systemDpi();
}

void showMessage(HWND owner, const std::string& text, UINT icon) {
  MessageBoxW(owner, widen(text).c_str(), widen(platform::kProgramTitle).c_str(), MB_OK | icon);
}

void showErrorBox(long number, const std::string& description) {
  showMessage(nullptr, platform::runTimeErrorMessage(number, description), MB_ICONERROR);
}

// Frees the GDI objects but leaves the window alone: a derived class calls destroy() from its own
// destructor, while its handlers and members still exist.
Form::~Form() {
  clearFonts();
  for (HBRUSH brush : brushes_) DeleteObject(brush);
}

void Form::create(const wchar_t* className, const char* title, int clientWidth, int clientHeight,
                  DWORD style, DWORD exStyle, HWND owner) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  // A second form of the same class finds it registered and goes straight to creating its window;
  // registering the name again would fail.
  if (!GetClassInfoExW(instance, className, &windowClass)) {
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &Form::procedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = className;
    if (!RegisterClassExW(&windowClass))
      throw platform::RunTimeError(platform::kErrProviderGeneric, "RegisterClassEx");
  }
  clientWidth_ = clientWidth;
  clientHeight_ = clientHeight;
  // The size of 100 by 100 is provisional, since the DPI can be asked for only once the window
  // exists. Passing `this` lets procedure() tie the window to this object during WM_NCCREATE,
  // before this call returns.
  window_ = CreateWindowExW(exStyle, className, widen(title).c_str(), style,
                            CW_USEDEFAULT, CW_USEDEFAULT, 100, 100, owner, nullptr, instance, this);
  if (!window_) throw platform::RunTimeError(platform::kErrProviderGeneric, "CreateWindowEx");
  forms().push_back(window_);
  dpi_ = dpiOf(window_);

  // The frame for the client area at this DPI, centred on the work area of its monitor.
  RECT frame{0, 0, pixels(clientWidth_), pixels(clientHeight_)};
  static const auto adjust = user32Function<AdjustForDpiFn>("AdjustWindowRectExForDpi");
  if (adjust)
    adjust(&frame, style, FALSE, exStyle, static_cast<UINT>(dpi_));
  else
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& work = monitor.rcWork;
  // Adjusting moves the left and top edges below zero to make room for the border and caption, so
  // the outer size is the difference of the edges and not right and bottom alone.
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  // Half of the space left over goes on each side: a frame 916 wide in a work area of 1920 starts
  // 502 from its left edge. The work area's own left and top are added because they are not zero
  // on a second monitor or beside a docked taskbar.
  SetWindowPos(window_, nullptr, work.left + (work.right - work.left - width) / 2,
               work.top + (work.bottom - work.top - height) / 2, width, height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void Form::destroy() {
  if (!window_) return;
  auto& all = forms();
  all.erase(std::remove(all.begin(), all.end(), window_), all.end());
  // Clearing the pointer before DestroyWindow sends the messages of the destruction to
  // DefWindowProcW, so no virtual handler runs on an object that is being torn down. The null
  // window_ makes a second call do nothing.
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  DestroyWindow(window_);
  window_ = nullptr;
}

int Form::pixels(int twips) const { return platform::twipsToPixelsAt(twips, dpi_); }

HWND Form::add(const wchar_t* windowClass, DWORD style, const core::ControlLayout& layout, int id,
               int originLeft, int originTop, DWORD exStyle) {
  // The control starts with no size and no position; layOut() gives it both, so it must run after
  // the last add(). For a child window the menu argument carries the control id that WM_COMMAND
  // reports.
  HWND control = CreateWindowExW(exStyle, windowClass, widen(layout.text).c_str(),
                                 style | WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0, 0,
                                 window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 GetModuleHandleW(nullptr), nullptr);
  if (!control) throw platform::RunTimeError(platform::kErrProviderGeneric, layout.name);
  SetWindowPos(control, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // The address of the layout row is kept, not a copy, and layOut() and colourStatic() read it
  // later. The row must therefore outlive the form, as a table at namespace scope does.
  controls_.push_back(Placed{&layout, control, originLeft, originTop});
  return control;
}

void Form::clearFonts() {
  for (Placed& placed : controls_) {
    if (placed.font) DeleteObject(placed.font);
    placed.font = nullptr;
  }
  if (defaultFont_) DeleteObject(defaultFont_);
  defaultFont_ = nullptr;
}

// Needs dpi_ to be current. Positions are worked out from the twips in the table each time, never
// from the previous pixels, so moving between monitors does not add up rounding errors.
void Form::layOut() {
  clearFonts();
  defaultFont_ = controlFont(dpi_);
  for (Placed& placed : controls_) {
    const core::ControlLayout& layout = *placed.layout;
    if (layout.songPoints > 0) placed.font = songFont(layout.songPoints, layout.bold, dpi_);
    SendMessageW(placed.window, WM_SETFONT,
                 reinterpret_cast<WPARAM>(placed.font ? placed.font : defaultFont_), FALSE);
    wchar_t kind[32] = {};
    GetClassNameW(placed.window, kind, 32);
    // A drop-down combo box's height is its field and its opened list together.
    const bool combo = _wcsicmp(kind, WC_COMBOBOXW) == 0;
    const int height = combo ? pixels(layout.height) + pixels(4000) : pixels(layout.height);
    // The container's origin is added in twips before the conversion, so the sum is rounded once.
    SetWindowPos(placed.window, nullptr, pixels(placed.originLeft + layout.left),
                 pixels(placed.originTop + layout.top), pixels(layout.width), height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  InvalidateRect(window_, nullptr, TRUE);
}

// Finds the label's layout row by its window handle; a control that add() did not make gets the
// default colours. The returned brush fills the background, while SetBkColor colours the cells
// behind the letters, so the two have to agree.
LRESULT Form::colourStatic(HDC dc, HWND control) {
  for (const Placed& placed : controls_) {
    if (placed.window != control) continue;
    const core::ControlLayout& layout = *placed.layout;
    if (layout.textColour) {
      const core::Rgb& c = *layout.textColour;
      SetTextColor(dc, RGB(c.red, c.green, c.blue));
    }
    if (layout.backColour) {
      const core::Rgb& c = *layout.backColour;
      const COLORREF colour = RGB(c.red, c.green, c.blue);
      SetBkColor(dc, colour);
      static HBRUSH brush = nullptr;
      if (!brush) brushes_.push_back(brush = CreateSolidBrush(colour));
      return reinterpret_cast<LRESULT>(brush);
    }
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
  }
  return DefWindowProcW(window_, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                        reinterpret_cast<LPARAM>(control));
}

LRESULT CALLBACK Form::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    // Set here because messages sent while CreateWindowExW is still running already reach
    // handle(), which uses window_.
    static_cast<Form*>(create->lpCreateParams)->window_ = window;
  }
  auto* form = reinterpret_cast<Form*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Some messages arrive before WM_NCCREATE, and others after destroy() has cleared the pointer;
  // neither kind has a form to go to.
  if (!form) return DefWindowProcW(window, message, wParam, lParam);
  return form->handle(message, wParam, lParam);
}

LRESULT Form::handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      // The handlers run inside guard because an exception must not leave a window procedure and
      // unwind through the system's frames.
      guard([&] {
        command(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
      });
      return 0;
    case WM_NOTIFY: {
      LRESULT result = 0;
      guard([&] { result = notify(reinterpret_cast<NMHDR*>(lParam)); });
      return result;
    }
    case WM_CTLCOLORSTATIC:
      return colourStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_ERASEBKGND: {
      RECT area;
      GetClientRect(window_, &area);
      FillRect(reinterpret_cast<HDC>(wParam), &area, GetSysColorBrush(COLOR_BTNFACE));
      paint(reinterpret_cast<HDC>(wParam));
      return 1;
    }
    // The drawing is done in WM_ERASEBKGND, which BeginPaint sends when the background needs
    // erasing. The pair is still needed to validate the window, or WM_PAINT would keep coming.
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(window_, &ps);
      EndPaint(window_, &ps);
      return 0;
    }
    // IsDialogMessageW sends this when Enter is pressed, to learn which button is the default.
    case DM_GETDEFID:
      return defaultId();
    case WM_DPICHANGED: {
      // The new DPI has to be stored before layOut(), which reads it through pixels(). The
      // system's suggested rectangle is already scaled for that DPI.
      dpi_ = HIWORD(wParam);
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      layOut();
      return 0;
    }
    // DefWindowProcW would destroy the window here, so the message stops and close() decides what
    // becomes of it.
    case WM_CLOSE:
      guard([&] { close(); });
      return 0;
    default: {
      LRESULT result = 0;
      // Stays false if the handler throws, so the message then gets its default treatment.
      bool handled = false;
      guard([&] { handled = this->message(message, wParam, lParam, result); });
      return handled ? result : DefWindowProcW(window_, message, wParam, lParam);
    }
  }
}

bool dialogMessage(MSG& message) {
  // The message is usually for a control, so the search goes up to its top-level window. Thread
  // messages have no window and return false, leaving them to the caller's loop.
  HWND top = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
  if (!top) return false;
  const auto& all = forms();
  if (std::find(all.begin(), all.end(), top) == all.end()) return false;
  return IsDialogMessageW(top, &message) != FALSE;
}

}  // namespace win32
