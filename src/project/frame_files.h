// Names for the frame files that producers write into the WorkFolder.
#pragma once

#include <string>

#include "platform/new_files.h"

// A free path in the run's frame folder (its own folder inside the WorkFolder):
// "<HH-MM-SS>-<counter>.<extension>". The
// counter starts at 1001 for each run, grows at every attempt and is shared
// by every producer, so two frames made in the same second never collide.
std::string newFrameFilePath(const std::string& extension = "png");

// The same walk in a given folder with a given time text.
std::string newFrameFilePathIn(const std::string& folder, const std::string& timeText,
                               const std::string& extension);

// Creates the frame file itself under the next such name (see new_files.h):
// a name someone else took meanwhile, or planted as a link or FIFO, is
// passed over for the next counter. Invalid, with errno set, when no file
// can be made; `path` is then the name last tried, for the message.
NewFile createFrameFile(const std::string& extension, std::string& path);
NewFile createFrameFileIn(const std::string& folder, const std::string& timeText,
                          const std::string& extension, std::string& path);

// The local time as "%H-%M-%S".
std::string frameFileTimeText();
