// Names for the frame files that producers write into the WorkFolder.
#pragma once

#include <string>

// A free path in the run's frame folder (its own folder inside the WorkFolder):
// "<HH-MM-SS>-<counter>.<extension>". The
// counter starts at 1001 for each run, grows at every attempt and is shared
// by every producer, so two frames made in the same second never collide.
std::string newFrameFilePath(const std::string& extension = "png");

// The same walk in a given folder with a given time text.
std::string newFrameFilePathIn(const std::string& folder, const std::string& timeText,
                               const std::string& extension);

// The local time as "%H-%M-%S".
std::string frameFileTimeText();
