// The main window's toolbar, left to right: command, text, icon file in the
// resources, enabled at start, tooltip. A zero command is a separator.
#pragma once

#include <array>

#include "common/command_ids.h"

struct ToolbarEntry {
  int command;
  const char* text;
  const char* icon;
  bool enabled;
  const char* tooltip;
};

inline constexpr std::array<ToolbarEntry, 19> ToolbarEntries = {{
    {cmd::AddImages, "添加图片", "add", true, nullptr},
    {cmd::RemoveImages, "移除图片", "remove", false, nullptr},
    {0, nullptr, nullptr, false, nullptr},
    {cmd::ScreenRecorder, "屏幕录制", "record", true, nullptr},
    {cmd::ImportFile, "导入文件", "import", true, "提取gif或视频文件中的动画帧"},
    {0, nullptr, nullptr, false, nullptr},
    {cmd::MoveLeft, "向左移动", "left", false, "快捷键: Ctrl + ←"},
    {cmd::MoveRight, "向右移动", "right", false, "快捷键: Ctrl + →"},
    {0, nullptr, nullptr, false, nullptr},
    {cmd::Preview, "动画预览", "preview", false, nullptr},
    {cmd::ExportGif, "生成动图", "gif", false, nullptr},
    {cmd::ExportMp4, "生成视频", "video", false, nullptr},
    {0, nullptr, nullptr, false, nullptr},
    {cmd::DesktopShortcut, "快捷方式", "shortcut", true, "在桌面创建一个快捷启动方式"},
    {cmd::HomePage, "官方网站", "website", true, nullptr},
    {cmd::About, "关于软件", "about", true, nullptr},
    {cmd::Guide, "使用指南", "guide", true, nullptr},
    {0, nullptr, nullptr, false, nullptr},
    {cmd::SettingsMenu, "软件设置", "settings", true, nullptr},
}};
