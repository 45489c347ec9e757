// The names the GIF and MP4 export commands propose and accept.
#pragma once

#include <ctime>
#include <string>

#include "common/translation.h"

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

// The file types of the GIF export's save dialog, by their 1-based place in
// its list: the GIF first (the type shown first), then the animated WebP,
// lossy and lossless, and the APNG.
enum class PictureFileType { Gif = 1, Webp, WebpLossless, Apng };
inline constexpr int PictureFileTypeCount = 4;
// The list's texts and patterns, in that order.
inline const char* const PictureFileTypeTexts[PictureFileTypeCount] = {
    N_("gif动态图 (*.gif)"), N_("webp动态图 (*.webp)"), N_("webp动态图 无损 (*.webp)"), N_("apng动态图 (*.png)")};
inline const char* const PictureFileTypePatterns[PictureFileTypeCount] = {"*.gif", "*.webp",
                                                                          "*.webp", "*.png"};
// The dialog's answer as a type; anything outside the list is the GIF.
PictureFileType pictureFileType(int filterIndex);
// The path with the type's extension appended unless it ends in it (any
// case), as withGifExtension does for the GIF.
std::string withPictureExtension(const std::string& path, PictureFileType type);
