/*
 * Works out where the program may write, from the executable's folder, its writability and the
 * installation marker. deriveAppPaths runs once, at the first call of appPaths, and can create the
 * data folder on the way; later callers share and may change that one object.
 */
#include "platform/app_paths.h"

#include "platform/file_helpers.h"
#include "platform/folders.h"

std::string chooseProgramFolder(const std::string& executableFolder, bool writable,
                                const std::string& dataFolder) {
  if (writable) return executableFolder;
  makeFolders(dataFolder);
  return dataFolder;
}

// The marker is looked for one level above the executable: for /usr/bin that is
// /usr/share/pelorin-gif/installed-program.
bool isInstalledProgram(const std::string& executableFolder) {
  return fileExists(joinPath(folderPart(executableFolder), InstallationMarker));
}

AppPaths deriveAppPaths(const std::string& executable) {
  AppPaths paths;
  paths.executableFolder = executable;
  // An installed program never writes into its installation folders, even
  // where it could (run as root).
  bool ownFolder = isWritableFolder(executable) && !isInstalledProgram(executable);
  paths.programFolder = chooseProgramFolder(executable, ownFolder, userDataFolder());
  paths.workFolder = joinPath(paths.programFolder, "temp");
  paths.desktopFolder = desktopFolder();
  return paths;
}

// Returns a reference into `paths`, so it must not outlive that object.
const std::string& frameFolder(const AppPaths& paths) {
  return paths.ownWorkFolder.empty() ? paths.workFolder : paths.ownWorkFolder;
}

AppPaths& appPaths() {
  static AppPaths paths = deriveAppPaths(executableFolder());
  return paths;
}

std::string userGuidePage(const std::string& executableFolder) {
  for (const std::string& page :
       {joinPath(folderPart(executableFolder), "share/pelorin-gif/guide/index.html"),
        joinPath(executableFolder, "guide/index.html")})
    if (fileExists(page)) return page;
  return "";
}
