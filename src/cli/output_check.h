// The check the gif and mp4 commands make before any frame is loaded: can
// the output file be created at all? The final write still goes through its
// own temporary file and rename; this only moves a certain failure to the
// start instead of after all the work.
#pragma once

#include <string>

// True when the folder of `path` exists and a new file can be made in it
// (one is made and removed again; an existing target is not touched). Else
// false with `error` naming the folder and giving the system's reason.
bool checkOutputCanBeCreated(const std::string& path, std::string& error);
