// The orderly exit's work outside the windows: the remembered folders are
// saved and the image files the program left in the WorkFolder are deleted.
#pragma once

#include <string>

#include "app/settings.h"

// Deletes the image files directly inside `workFolder` (subfolders and other
// files stay); gives the number deleted. A missing folder deletes nothing.
int emptyWorkFolder(const std::string& workFolder);

// saveExitSettings, then emptyWorkFolder.
void finishSession(const Settings& settings, const std::string& workFolder);
