#include "platform/desktop_launcher.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/translation.h"
#include "platform/file_helpers.h"
#include "platform/new_files.h"

namespace {
bool isPlain(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '/' || c == '.' || c == '-' || c == '_' || c == '+' || c == ',' || c == ':' ||
         c == '@' || c == '=' || static_cast<unsigned char>(c) >= 0x80;
}

// A value of the launcher file: no line breaks may get into it.
std::string oneLine(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else out += c;
  }
  return out;
}
}  // namespace

std::string quoteExecArgument(const std::string& argument) {
  bool plain = !argument.empty();
  for (char c : argument) plain = plain && isPlain(c);
  std::string out;
  if (plain) return argument;
  out += '"';
  for (char c : argument) {
    // The Exec rules escape these inside quotes with a backslash, and the
    // string value rules double every backslash once more.
    if (c == '"' || c == '`' || c == '$') out += "\\\\";
    else if (c == '\\') out += "\\\\\\";
    if (c == '%') out += '%';
    if (c == '\n') out += "\\n";
    else out += c;
  }
  out += '"';
  return out;
}

std::string desktopEntryText(const std::string& name, const std::string& target,
                             const std::string& arguments, const std::string& description,
                             const std::string& workingFolder, const std::string& iconFile) {
  std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
  text += "Name=" + oneLine(name) + "\n";
  if (!description.empty()) text += "Comment=" + oneLine(description) + "\n";
  text += "Exec=" + quoteExecArgument(target);
  if (!arguments.empty()) text += " " + quoteExecArgument(arguments);
  text += "\n";
  if (!workingFolder.empty()) text += "Path=" + oneLine(workingFolder) + "\n";
  if (!iconFile.empty()) text += "Icon=" + oneLine(iconFile) + "\n";
  text += "Terminal=false\nCategories=Graphics;\n";
  return text;
}

int createDesktopShortcut(const std::string& target, const std::string& arguments,
                          const std::string& linkPath, const std::string& description,
                          int showCommand, const std::string& workingFolder,
                          const std::string& iconFile, int iconIndex) {
  if (target.empty() || linkPath.empty() || showCommand < 0 || iconIndex < 0) return -1;
  std::string text =
      desktopEntryText(tx(ShortcutName), target, arguments, description, workingFolder, iconFile);
  // Written beside the launcher under a fresh name and renamed over it, so
  // an old launcher is replaced whole or not at all, and a link or FIFO
  // under either name is never written through.
  std::string error;
  return replaceFileWith(linkPath, text, 0755, error) ? 0 : -2;
}
