/*
 * Ends a session in a fixed order: settings are saved, the image files in the work folder are
 * deleted if ownWorkFolder is empty, and the run folders are released last. Files that cannot be
 * deleted are skipped and not counted.
 */
#include "app/orderly_exit.h"

#include <cstdio>
#include <vector>

#include "platform/file_helpers.h"
#include "platform/path_rules.h"
#include "platform/run_folder.h"

int emptyWorkFolder(const std::string& workFolder) {
  if (workFolder.empty() || !isDirectory(workFolder)) return 0;
  std::vector<std::string> files;
  listImageFiles(workFolder, files);
  int deleted = 0;
  for (const std::string& file : files)
    if (std::remove(file.c_str()) == 0) ++deleted;
  return deleted;
}

void finishSession(const Settings& settings, const AppPaths& paths) {
  saveExitSettings(settings);
  if (paths.ownWorkFolder.empty()) emptyWorkFolder(paths.workFolder);
  releaseAllRunFolders();
}
