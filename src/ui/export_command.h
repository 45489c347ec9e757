// The GIF and MP4 export commands: the proposed name, the save dialog, the
// extension rule, the job under its progress window, and the completion
// prompt after a finished run.
#pragma once

#include <string>

#include "common/job_runner.h"
#include "common/translation.h"
#include "render/prepare_output.h"

struct Settings;
struct FontFileTable;

struct ExportCommandContext {
  Settings& settings;
  OutputSettings& output;
  const FrameList& frames;
  const FontFileTable& fonts;
  JobRunner runJob;
};

enum class ExportResult {
  NotPrepared,  // prepareOutput refused (its message has been shown)
  Cancelled,    // the save dialog was cancelled
  Finished,
  Stopped,      // stopped by the user, or failed with its message
};

struct ExportRun {
  ExportResult result = ExportResult::Cancelled;
  std::string outputPath;
  PrepareResult prepared = PrepareResult::Ready;  // why the MP4 export did not start
};

inline const char* const GifSaveTitle = N_("gif动态图保存到");
inline const char* const Mp4SaveTitle = N_("mp4视频保存到");

// For the commands "生成动图" and "生成gif动态图", after prepareOutput has
// succeeded and while the list has frames.
ExportRun startGifExport(ExportCommandContext& context);
// "生成视频": prepares the output itself first.
ExportRun startMp4Export(ExportCommandContext& context);
