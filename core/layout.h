// The two windows as the layout gives them: titles, client sizes, and every control's name,
// text, position and size in twips, font and colours, in tab order. Both shells (qt/, win32/)
// build their windows from these tables, so the windows look alike wherever they run.
//
// Positions are relative to the control's container: the client area, or the frame it lies in.
// A font given here is always "宋体" with the GB2312 character set; a control without one uses
// the platform's default control font.
#pragma once

#include <optional>

namespace core {

// The support web site: the text of frmUpdate's Label6 and the address its click opens.
inline constexpr const char* strSupportUrl = "http://support.example.com";

struct Rgb {
  int red, green, blue;
};

struct ControlLayout {
  const char* name;  // the control's name, by which tests find it
  const char* text;  // UTF-8; "" for none
  int left, top, width, height;  // twips
  double songPoints = 0;  // "宋体" at this size; 0: the platform's default control font
  bool bold = false;
  std::optional<Rgb> textColour{};
  std::optional<Rgb> backColour{};  // labels without one show the window's background
};

namespace loginLayout {

inline constexpr char kTitle[] = "连接SQL数据库";
inline constexpr int kClientWidth = 7980;   // twips
inline constexpr int kClientHeight = 5910;  // twips
inline constexpr char kPasswordCharacter = '*';

// In tab order. lblLabels is one label array with the elements 0, 1 and 3.
inline constexpr ControlLayout txtUserName{"txtUserName", "SA", 3840, 3840, 2205, 345};
inline constexpr ControlLayout txtPassword{"txtPassword", "", 3840, 4350, 2205, 345};
inline constexpr ControlLayout cmdOK{"cmdOK", "确定", 3000, 4800, 1140, 390};
inline constexpr ControlLayout cmdCancel{"cmdCancel", "取消", 4620, 4800, 1140, 390};
inline constexpr ControlLayout txtServerName{"txtServerName", "127.0.0.1", 3840, 3360, 2205, 345};
inline constexpr ControlLayout lblLabels3{"lblLabels(3)", "服务器：", 2880, 3360, 1320, 270};
inline constexpr ControlLayout lblLabels0{"lblLabels(0)", "用户名称：", 2880, 3960, 1320, 270};
inline constexpr ControlLayout lblLabels1{"lblLabels(1)", "密码：", 2880, 4440, 1080, 270};
inline constexpr ControlLayout Label1{"Label1", "温馨提示：请在使用工具前做好账套的备份！",
                                      1920, 5400, 5295, 375, 12, true, Rgb{255, 0, 0}};

}  // namespace loginLayout

namespace checkLayout {

inline constexpr char kTitle[] = "P8建立年度帐检测工具";
inline constexpr int kClientWidth = 11880;  // twips
inline constexpr int kClientHeight = 8595;  // twips

// In tab order; the lists, the button and Label1, Label2 lie inside frameStep4, labelStep1
// inside frameStep1.
inline constexpr ControlLayout frameStep1{"frameStep1", "解决问题", 480, 240, 11775, 975, 15, true};
inline constexpr ControlLayout labelStep1{"labelStep1", "在建立年度帐的时候，提示将截断二进制错误",
                                          120, 360, 5175, 375};
inline constexpr ControlLayout MSHFlexGrid1{"MSHFlexGrid1", "", 480, 3600, 11775, 4455, 9, false};
inline constexpr ControlLayout Label5{"Label5", "更多工具尽在", 3600, 8520, 1575, 255, 10.5, false,
                                      Rgb{0, 0, 192}};
inline constexpr ControlLayout Label6{"Label6", strSupportUrl, 5160, 8520, 3255, 375, 12, false,
                                      Rgb{255, 0, 0}, Rgb{255, 224, 192}};
inline constexpr ControlLayout Label3{"Label3", "检测结果：", 480, 3240, 1815, 495, 12, true,
                                      Rgb{192, 0, 0}};
inline constexpr ControlLayout frameStep4{"frameStep4", "选择对应的数据库", 360, 1440, 11895, 1695,
                                          15, true};
inline constexpr ControlLayout cmdUpdate{"cmdUpdate", "对比", 4680, 960, 2535, 495};
inline constexpr ControlLayout comboDatabase{"comboDatabase", "", 8040, 360, 3255, 300};
inline constexpr ControlLayout comboYSdata{"comboYSdata", "", 2520, 480, 3255, 300};
inline constexpr ControlLayout Label1{"Label1", "请选择正常账套数据库：：", 5880, 480, 2520, 210,
                                      10.5, false, Rgb{0, 192, 0}};
inline constexpr ControlLayout Label2{"Label2", "请选择问题账套数据库：", 240, 480, 2310, 210,
                                      10.5, false, Rgb{255, 0, 0}};

}  // namespace checkLayout

}  // namespace core
