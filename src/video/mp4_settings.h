// The H.264 settings that the quality level and the profile choose, and the
// rules for names of MP4 files. Shared by the project export and the
// recording save.
#pragma once

#include <ctime>
#include <string>
#include "common/translation.h"

inline constexpr int DefaultMp4Quality = 2;
inline constexpr int DefaultH264Profile = 2;

// The save dialog's file types, one per quality level 1..4, each "*.mp4".
// Levels 1 and 4 carry an ideographic space so that the entries line up.
inline const char* const Mp4QualityFileTypes[4] = {
    N_("视频 - 高质量　 (*.mp4)"),
    N_("视频 - 较高质量 (*.mp4)"),
    N_("视频 - 中等质量 (*.mp4)"),
    N_("视频 - 低质量　 (*.mp4)"),
};

// The encoder's largest quantiser: 18, 23, 28, 35 for levels 1..4, else 23.
int qmaxForQuality(int qualityLevel);
// "Baseline" for 0, "Main" for 1, "High" for any other value.
const char* h264ProfileName(int profile);
// H.264 in 4:2:0 needs even sizes: 401 becomes 402.
int evenSize(int pixels);

// The quality level after the save dialog: a chosen file type 1..4 becomes
// the level, anything else keeps the current one.
int qualityForFileType(int fileType, int currentQuality);
// Appends ".mp4" unless the path already ends in it (any case):
// clip.MP4 stays, clip.avi becomes clip.avi.mp4.
std::string withMp4Extension(const std::string& path);
// The save dialog's proposed name by the default-name mode: 1 the local time
// as "%Y_%m_%d_%H%M%S", 2 the first frame's file name without its last
// extension, 0 and anything else empty.
std::string mp4DefaultFileName(int mode, const std::tm& localTime,
                               const std::string& firstSourcePath);
