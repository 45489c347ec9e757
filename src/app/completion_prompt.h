// The prompt after a finished GIF or video: "查看" writes the viewer page into
// the program folder and opens it in the browser, "不再提示" turns the prompt
// off for that kind of file, "否" does nothing. Used by every export.
#pragma once

#include <string>
#include "common/translation.h"

struct Settings;

enum class OutputKind { Gif, Video };

// GIF when the path ends in ".gif", ".webp" or ".png" (an animated
// picture, any case), otherwise video.
OutputKind outputKindOf(const std::string& path);

inline const char* const GifDonePrompt = N_("gif动态图已生成，是否要查看？");
inline const char* const AnimationDonePrompt = N_("动态图已生成，是否要查看？");  // WebP, APNG
inline const char* const VideoDonePrompt = N_("视频文件已生成，是否查看该视频？");
inline const char* const ViewLabel = N_("查看");
inline const char* const NoMoreLabel = N_("不再提示");
inline const char* const NoLabel = N_("否");

enum class PromptAnswer { NotShown, View, NoMore, No };

// Shows the prompt when the kind's setting (gif_completed_alert or
// mp4_completed_alert) is on and acts on the answer. "不再提示" sets the
// setting to 0 in `settings` and in the store at once.
PromptAnswer showCompletionPrompt(Settings& settings, const std::string& outputPath);

// "查看": the page "play.html" in the program folder, opened in the browser;
// when it cannot be written, the output file itself with its own program.
void viewOutput(const std::string& outputPath);
