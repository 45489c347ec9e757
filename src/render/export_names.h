// The names the GIF and MP4 export commands propose and accept.
#pragma once

#include <ctime>
#include <string>

// The save dialog's proposed name by the setting gif_default_file_name
// (shared by both exports): 1 the local time "%Y_%m_%d_%H%M%S", 2 the first
// frame's file name without its last extension, anything else empty.
std::string defaultOutputFileName(int mode, const std::tm& localTime,
                                  const std::string& firstSourcePath);
// The same with the current local time.
std::string defaultOutputFileNameNow(int mode, const std::string& firstSourcePath);

// Appends ".gif" unless the path ends in it (any case): a.GIF stays,
// a.png becomes a.png.gif.
std::string withGifExtension(const std::string& path);
