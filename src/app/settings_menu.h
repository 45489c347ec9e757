// The "软件设置" menu: what it lists with which check marks, built anew from
// the settings each time it opens, and the commands behind its entries. Each
// command changes its setting and writes the registry value at once.
#pragma once

#include <string>
#include <vector>

#include "app/settings.h"
#include "common/translation.h"
#include "render/output_settings.h"

// One line of the menu: an entry, a separator, or a sub-menu with its lines.
struct SettingsMenuLine {
  enum class Kind { Entry, Separator, Submenu, Note };
  Kind kind = Kind::Entry;
  int id = 0;  // command of an entry
  std::string text;
  bool checked = false;
  std::vector<SettingsMenuLine> lines;  // a sub-menu's lines
};

// `trayAvailable`: whether the desktop has a system tray. Without one the
// "关闭窗口时" sub-menu says that closing exits the program.
std::vector<SettingsMenuLine> settingsMenuLines(const Settings& settings,
                                                const OutputSettings& output, bool trayAvailable);

inline const char* const NoTrayNote = N_("当前桌面没有系统托盘，关闭窗口时将退出程序");
inline const char* const ForcedDeghostWarning =
    N_("当制作的gif动态图在显示时出现[重影]的情况下，才建议选择此项。\n\n除此之外，不建议选择此项。");

// What the window does after a command.
enum class SettingsMenuFollowUp {
  None,
  AskDefaultDelay,   // "其它...": run the delay dialog, then setDefaultFrameDelay()
  MarginDialog,      // "【加文字】边距设置"
  DitherListChanged, // the background fill changed: the dither list follows
};

// Runs a settings-menu command (35700..35719). Commands that need a dialog
// change nothing and hand it to the window. The forced de-ghosting fill shows
// its warning through the message service.
SettingsMenuFollowUp runSettingsMenuCommand(int id, Settings& settings, OutputSettings& output);

// The delay dialog's value as the default frame delay, stored as "%0.2f".
void setDefaultFrameDelay(Settings& settings, float seconds);
