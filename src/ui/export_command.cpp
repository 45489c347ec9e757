/*
 * Carries the two export commands from the proposed name to the finished file. Each lets the save
 * dialog change path and type, corrects the extension, and hands runAndPrompt a job body that
 * renders and encodes with a progress sink and a stop flag. The GIF command branches off to an
 * animation export when another picture type is chosen. The MP4 command prepares the output first
 * and can end there without showing a dialog.
 */
#include "ui/export_command.h"

#include <vector>

#include "app/completion_prompt.h"
#include "app/settings.h"
#include "common/translation.h"
#include "platform/file_dialogs.h"
#include "render/export_names.h"
#include "render/gif_export.h"
#include "render/gif_size_target.h"
#include "render/prepare_output.h"
#include "render/render_frame.h"
#include "video/animation_export.h"
#include "video/mp4_encode.h"
#include "video/mp4_frame_source.h"
#include "video/mp4_settings.h"

namespace {

std::string proposedName(const ExportCommandContext& context) {
  const FrameEntry* first = context.frames.at(0);
  // Without a first frame, an empty source path goes into the naming rule.
  return defaultOutputFileNameNow(context.settings.defaultFileNameMode,
                                  first ? first->sourcePath : std::string());
}

ExportRun runAndPrompt(ExportCommandContext& context, const std::string& path,
                       const JobBody& job) {
  // The flag lives on this stack frame and the job refers to it, so runJob may return only once
  // the job has ended.
  StopFlag stop{0};
  ExportRun run;
  run.outputPath = path;
  const JobOutcome outcome = context.runJob(context.frames.count(), stop, job);
  // Every outcome other than Finished is folded into Stopped, and only a finished run shows the
  // completion prompt.
  run.result = outcome == JobOutcome::Finished ? ExportResult::Finished : ExportResult::Stopped;
  if (run.result == ExportResult::Finished) showCompletionPrompt(context.settings, path);
  return run;
}

// The order of the entries matters: the dialog reports the choice as a position, which
// qualityForFileType turns back into a quality.
std::vector<FileFilter> mp4Filters() {
  std::vector<FileFilter> filters;
  for (const char* type : Mp4QualityFileTypes) filters.push_back({tx(type), "*.mp4"});
  return filters;
}

std::vector<FileFilter> pictureFilters() {
  std::vector<FileFilter> filters;
  // Texts and patterns are parallel arrays, and their order has to agree with pictureFileType,
  // which maps the chosen position to a type.
  for (int i = 0; i < PictureFileTypeCount; ++i)
    filters.push_back({tx(PictureFileTypeTexts[i]), PictureFileTypePatterns[i]});
  return filters;
}

ExportRun startAnimationExport(ExportCommandContext& context, PictureFileType type,
                               const std::string& path) {
  AnimationSettings settings;
  // Any type except Apng is written as WebP, so GIF must be sorted out before this function is
  // called.
  settings.format = type == PictureFileType::Apng ? AnimationFormat::Apng : AnimationFormat::WebP;
  settings.lossless = type == PictureFileType::WebpLossless;
  settings.quality = DefaultWebpQuality;
  const FrameList& frames = context.frames;
  const RenderContext render{context.output, context.fonts};
  return runAndPrompt(context, path,
                      [&frames, render, settings, path](ProgressSink& sink, StopFlag& stop) {
                        return runAnimationExport(frames, render, settings, path, sink, stop);
                      });
}

}  // namespace

ExportRun startGifExport(ExportCommandContext& context) {
  std::string path = proposedName(context);
  // The GIF is the type shown first, every time.
  int fileType = static_cast<int>(PictureFileType::Gif);
  // The path goes in as the proposal and comes out as the choice. A cancelled dialog returns the
  // default ExportRun, whose result is Cancelled.
  if (!chooseSaveFile(tx(GifSaveTitle), pictureFilters(), &fileType, "gif",
                      context.settings.gifSaveFolder, path))
    return {};
  const PictureFileType type = pictureFileType(fileType);
  // Done once the type is known and before the branch, so both kinds of export write to a name
  // that fits the type.
  path = withPictureExtension(path, type);
  if (type != PictureFileType::Gif) return startAnimationExport(context, type, path);
  const FrameList& frames = context.frames;
  const RenderContext render{context.output, context.fonts};
  const long long maxBytes = gifMaxSizeBytes(context.settings);
  return runAndPrompt(context, path,
                      [&frames, render, path, maxBytes](ProgressSink& sink, StopFlag& stop) {
                        // A positive limit selects the export that keeps within a size; zero or
                        // less means no limit.
                        if (maxBytes > 0)
                          return runGifExportWithin(frames, render, path, maxBytes, sink, stop);
                        return runGifExport(frames, render, path, sink, stop);
                      });
}

ExportRun startMp4Export(ExportCommandContext& context) {
  // Comes before the dialog, so a refusal costs the user no file choice, and before the width and
  // height are read from the output settings below.
  const PrepareResult prepared = prepareOutput(context.output, context.frames);
  if (prepared != PrepareResult::Ready) return {ExportResult::NotPrepared, "", prepared};
  std::string path = proposedName(context);
  int fileType = context.settings.mp4SaveQuality;
  if (!chooseSaveFile(tx(Mp4SaveTitle), mp4Filters(), &fileType, "mp4", context.settings.mp4SaveFolder,
                      path))
    return {};
  // Stored only after the dialog was accepted, so cancelling keeps the earlier quality. The next
  // export starts with the type saved here.
  context.settings.mp4SaveQuality = qualityForFileType(fileType, context.settings.mp4SaveQuality);
  path = withMp4Extension(path);
  Mp4EncodeRequest request;
  request.width = context.output.width;
  request.height = context.output.height;
  request.quality = context.settings.mp4SaveQuality;
  request.profile = context.settings.h264Profile;
  request.outputPath = path;
  const FrameList& frames = context.frames;
  const RenderContext render{context.output, context.fonts};
  return runAndPrompt(context, path, [&frames, render, request](ProgressSink& sink, StopFlag& stop) {
    // A stop makes the renders under way give up.
    const RenderContext stoppable{render.output, render.fonts, &stop};
    FrameListSource source(frames, stoppable);
    // The captured request is read-only inside the lambda, so a copy takes the pointers. They
    // point to the source, flag and sink, which all outlive the runMp4Encode call.
    Mp4EncodeRequest run = request;
    run.frames = &source;
    run.stop = &stop;
    run.progress = &sink;
    return runMp4Encode(run).outcome;
  });
}
