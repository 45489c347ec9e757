// The folders of the desktop session: home, desktop, per-user data, the
// temporary folder, and a private folder inside a shared one.
#pragma once

#include <string>

std::string homeFolder();
// The executable's folder (from /proc/self/exe), else the current folder.
std::string executableFolder();
// The executable itself (from /proc/self/exe); empty when it cannot be read.
std::string executablePath();
// XDG_DESKTOP_DIR from ~/.config/user-dirs.dirs (or $XDG_CONFIG_HOME), else
// ~/Desktop when it exists, else the home folder.
std::string desktopFolder();
// $XDG_DATA_HOME/PelorinGIF, default ~/.local/share/PelorinGIF (not created).
std::string userDataFolder();
// $TMPDIR or /tmp, without a trailing '/'.
std::string temporaryFolder();

enum class SpecialFolder { Desktop, Fonts };
// The path of a special folder, without creating it.
std::string getSpecialFolder(SpecialFolder folder);

// The folder exists and this user may create files in it.
bool isWritableFolder(const std::string& folder);
// Creates the folder and its missing parents (new levels mode 0700).
bool makeFolders(const std::string& folder);
// A folder that belongs to this user alone: created with mode 0700, or an
// existing real folder (not a link) owned by this user, set to 0700. Refuses
// anything else, so a folder made in a shared temporary folder cannot be
// taken over by someone else.
bool makePrivateFolder(const std::string& folder);

// Opens a folder or an address with the desktop's default program
// (xdg-open), the target passed as one argument, never through a shell.
// Does not wait for the program.
bool openWithDesktop(const std::string& target);
