// The main window's toolbar, left to right: command, text, icon file in the
// resources, enabled at start, tooltip. A zero command is a separator.
#pragma once

#include <array>

#include "common/command_ids.h"
#include "common/translation.h"

// One place in the toolbar. A separator has null text and icon, and a button without a tooltip has
// a null one, so check the pointers before use. `enabled` is only the starting state.
struct ToolbarEntry {
  int command;
  const char* text;
  const char* icon;
  bool enabled;
  const char* tooltip;
};

// N_ marks the texts for translation and leaves them as they are, so whoever shows them must
// translate them. Keep the size equal to the number of rows: with too few rows the rest are
// zero-filled and read as separators, and with too many it does not compile.
inline constexpr std::array<ToolbarEntry, 19> ToolbarEntries = {{
    {cmd::AddImages, N_("添加图片"), "add", true, nullptr},
    {cmd::RemoveImages, N_("移除图片"), "remove", false, nullptr},
    {0, nullptr, nullptr, false, nullptr},
    {cmd::ScreenRecorder, N_("屏幕录制"), "record", true, nullptr},
    {cmd::ImportFile, N_("导入文件"), "import", true, N_("提取gif或视频文件中的动画帧")},
    {0, nullptr, nullptr, false, nullptr},
    {cmd::MoveLeft, N_("向左移动"), "left", false, N_("快捷键: Ctrl + ←")},
    {cmd::MoveRight, N_("向右移动"), "right", false, N_("快捷键: Ctrl + →")},
    {0, nullptr, nullptr, false, nullptr},
    {cmd::Preview, N_("动画预览"), "preview", false, nullptr},
    {cmd::ExportGif, N_("生成动图"), "gif", false, nullptr},
    {cmd::ExportMp4, N_("生成视频"), "video", false, nullptr},
    {0, nullptr, nullptr, false, nullptr},
    {cmd::DesktopShortcut, N_("快捷方式"), "shortcut", true, N_("在桌面创建一个快捷启动方式")},
    {cmd::HomePage, N_("官方网站"), "website", true, nullptr},
    {cmd::About, N_("关于软件"), "about", true, nullptr},
    {cmd::Guide, N_("使用指南"), "guide", true, nullptr},
    {0, nullptr, nullptr, false, nullptr},
    {cmd::SettingsMenu, N_("软件设置"), "settings", true, nullptr},
}};
