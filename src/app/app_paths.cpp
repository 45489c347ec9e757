/*
 * Settles where the program writes: beside the executable if that folder is writable, otherwise in
 * the user's data folder, which is created on that path. The first call of appPaths() derives
 * everything, and later calls share the same mutable object.
 */
#include "app/app_paths.h"

#include "platform/folders.h"
#include "ui/file_helpers.h"

std::string chooseProgramFolder(const std::string& executableFolder, bool writable,
                                const std::string& dataFolder) {
  if (writable) return executableFolder;
  makeFolders(dataFolder);
  return dataFolder;
}

AppPaths deriveAppPaths(const std::string& executable) {
  AppPaths paths;
  paths.executableFolder = executable;
  paths.programFolder =
      chooseProgramFolder(executable, isWritableFolder(executable), userDataFolder());
  paths.workFolder = joinPath(paths.programFolder, "temp");
  paths.desktopFolder = desktopFolder();
  return paths;
}

AppPaths& appPaths() {
  static AppPaths paths = deriveAppPaths(executableFolder());
  return paths;
}
