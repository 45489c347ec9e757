// What kind of desktop the recorder runs on, and the texts that tell the
// user when it cannot record properly there.
#pragma once

#include <string>
#include "common/translation.h"

struct DisplaySession {
  bool wayland = false;     // XDG_SESSION_TYPE=wayland or WAYLAND_DISPLAY set
  bool x11Server = false;   // an X server (or XWayland) answered on DISPLAY
  std::string x11Problem;   // why not, when it did not
};

// Reads the environment and tries the X server once.
DisplaySession detectDisplaySession();
bool isWaylandSession(const char* sessionType, const char* waylandDisplay);

namespace recorder_texts {
// The recorder cannot run at all: no X server.
inline const char* const NoXServer =
    N_("无法打开屏幕录制工具：没有可用的 X11 显示服务器（%s）。\n\n"
    "屏幕录制需要在 X11 会话中运行，或在 Wayland 桌面上启用 XWayland。");
inline const char* const NoXServerWayland = N_("当前是 Wayland 会话，且没有 XWayland");
inline const char* const NoDisplay = N_("没有设置 DISPLAY");
inline const char* const CannotConnect = N_("无法连接到 DISPLAY=%s");
// Recording on Wayland through XWayland: other programs' windows come out black.
inline const char* const WaylandWarning =
    N_("当前桌面运行的是 Wayland 会话。\n\n"
    "在这种桌面上，录制其它程序的窗口时，录下的画面会是黑色的（只能录到本软件和通过 XWayland 运行的程序）。\n\n"
    "如需正常录制，请注销，在登录界面选择 X11（Xorg）会话后重新登录。\n\n"
    "是否仍然打开屏幕录制工具？");
// The desktop portal could not be used for a recording; X11 is read instead.
inline const char* const PortalFallback =
    N_("无法通过桌面的屏幕共享接口录制（%s）。\n\n"
    "本次改用 X11（XWayland）录制：录制其它程序的窗口时，录下的画面会是黑色的。\n\n"
    "如需正常录制，请允许屏幕共享，或注销后在登录界面选择 X11（Xorg）会话重新登录。");
inline const char* const GoOn = N_("继续");
inline const char* const Cancel = N_("取消");
inline const char* const HotkeyFailed = N_("无法使用快捷键：F8, F9\n\n可以进入官网联系客服。");
inline const char* const ThreadFailed = N_("启动线程失败");
// The recorder's frame is missing from the desktop's stream: nothing is
// recorded until it is back.
inline const char* const PausedLabel = N_("已暂停");
inline const char* const FrameMissing =
    N_("在共享的屏幕上找不到录制框，录制已暂停；录制框重新出现后继续录制。");
// A Wayland desktop hands keys only to the window that has the focus.
inline const char* const KeysOnlyWithFocus =
    N_("在当前的 Wayland 桌面上，快捷键 F8、F9 只在屏幕录制工具的窗口有焦点时有效。\n\n"
    "窗口上的“录制”和“停止”按钮始终可用。");
// A recorder drawn by Wayland itself records through the desktop portal only.
inline const char* const NoPortalWayland =
    N_("无法打开屏幕录制工具：当前的 Wayland 桌面没有提供屏幕共享接口（xdg-desktop-portal）。\n\n"
    "请安装并启用桌面的屏幕共享接口后重试。");
}  // namespace recorder_texts

// The message for a session without an X server.
std::string noXServerText(const DisplaySession& session);
