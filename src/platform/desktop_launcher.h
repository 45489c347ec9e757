// The desktop shortcut: a freedesktop launcher file with an Exec line quoted
// as the Desktop Entry rules require, written executable.
#pragma once

#include <string>
#include "common/translation.h"

// One argument of an Exec line: quoted when it holds anything but plain
// characters; inside the quotes '"', '`', '$' and '\' are escaped; '%' is
// doubled. The result is already escaped for the file's string value.
std::string quoteExecArgument(const std::string& argument);

// The whole launcher file.
std::string desktopEntryText(const std::string& name, const std::string& target,
                             const std::string& arguments, const std::string& description,
                             const std::string& workingFolder, const std::string& iconFile);

// Writes the launcher at `linkPath` (replacing one there), mode 0755.
// Negative on failure: -1 for a missing argument, -2 when the file cannot
// be written.
int createDesktopShortcut(const std::string& target, const std::string& arguments,
                          const std::string& linkPath, const std::string& description,
                          int showCommand, const std::string& workingFolder,
                          const std::string& iconFile, int iconIndex);

inline const char* const ShortcutName = N_("制作gif动态图");
inline const char* const ShortcutFailed = N_("在桌面上创建快捷启动方式失败");
inline const char* const ShortcutMade = N_("在桌面上成功创建了一个快捷启动方式");
