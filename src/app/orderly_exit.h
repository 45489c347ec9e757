// The orderly exit's work outside the windows: the remembered folders are
// saved and the program's own frame files are deleted, never those of
// another program that shares the WorkFolder.
#pragma once

#include <string>

#include "app/settings.h"
#include "platform/app_paths.h"

// Deletes the image files directly inside `workFolder` (subfolders and other
// files stay); gives the number deleted. A missing folder deletes nothing.
int emptyWorkFolder(const std::string& workFolder);

// saveExitSettings, then removes the run's own folder inside the WorkFolder
// and its other held folders (the image library's temporary copies); a run
// without a folder of its own empties the WorkFolder instead.
void finishSession(const Settings& settings, const AppPaths& paths);
