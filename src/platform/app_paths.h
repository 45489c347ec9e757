// The folders every subsystem needs, fixed at start-up.
#pragma once

#include <string>

struct AppPaths {
  // The executable's folder: a bundled image library is looked for here.
  std::string executableFolder;
  // Where the program's own files go (play.html, temp.html, 我的动态图,
  // temp): the executable's folder when it is writable, else the per-user
  // data folder.
  std::string programFolder;
  std::string workFolder;     // the WorkFolder: intermediate frame files
  // This run's own folder inside the WorkFolder, held while the run lives, so
  // that another program's exit or start never removes its frames. Empty when
  // the run has none (it then writes into the WorkFolder itself).
  std::string ownWorkFolder;
  std::string desktopFolder;
};

// Where this run writes its frame files: its own folder, else the WorkFolder.
const std::string& frameFolder(const AppPaths& paths);

// Process-wide; filled by start-up (or by a test). Until then the fields are
// derived on first use from the executable's folder and the environment.
AppPaths& appPaths();

// The folder the program writes its own files to: `executableFolder` when
// writable (and not installed), else `dataFolder` (created when missing).
std::string chooseProgramFolder(const std::string& executableFolder, bool writable,
                                const std::string& dataFolder);
// Installation puts this file under the prefix (beside bin/); a program
// that finds it keeps its own files in the per-user data folder.
inline const char* const InstallationMarker = "share/pelorin-gif/installed-program";
// The executable's folder belongs to an installation (see above).
bool isInstalledProgram(const std::string& executableFolder);

// The user guide, installed with the program (share/pelorin-gif/guide under
// the prefix) or copied beside it by the build; "" when neither is there.
std::string userGuidePage(const std::string& executableFolder);

// The paths as start-up derives them before the WorkFolder is chosen; the
// WorkFolder is "temp" inside the program folder.
AppPaths deriveAppPaths(const std::string& executableFolder);
