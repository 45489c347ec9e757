#include "render/gif_export.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <vector>

#include "common/ordered_work.h"
#include "common/output_file.h"
#include "common/services.h"
#include "common/text.h"
#include "common/worker_threads.h"
#include "image/magick_environment.h"
#include "render/render_frame.h"
#include "render/unchanged_colours.h"
#include "render/unchanged_pixels.h"

namespace {

const char* const LibraryErrorMessage = "错误：%s\n\n请进入官网联系我们的客服。";
const char* const TargetErrorMessage = "错误：%s";
const char* const LoadingLabel = "加载图片: ";
const char* const ProcessingLabel = "处理图片: ";
const char* const OptimisingText = "优化图片...";
const char* const WritingText = "正在生成gif动态图...";
// Above this many frames the optimisation gets its own status text.
constexpr int OptimiseNoticeFrames = 20;

struct ExportRun {
  const FrameList& frames;
  const RenderContext& context;
  ProgressSink& sink;
  StopFlag& stop;
  int total;
  int threads;
};

bool stopRequested(const ExportRun& run) { return run.stop.load() != 0; }

// Shows the library's complaint and stops the run: a sequence with a failed
// frame is never written.
void failRun(ExportRun& run, const std::string& libraryText) {
  showMessage(format(LibraryErrorMessage, libraryText.c_str()), titles::Error, MessageIcon::Error);
  run.stop.store(1);
}

// A target the user named that cannot take the GIF (a pipe, a folder, no
// room): the user's own matter, so the message sends nobody to the vendor.
void failTarget(ExportRun& run, const std::string& why) {
  showMessage(format(TargetErrorMessage, why.c_str()), titles::Error, MessageIcon::Error);
  run.stop.store(1);
}

// The library's error for the last operation on `wand`, or "" when it went
// well. Warnings do not fail a frame. `operation` names the call when the
// library gave no text of its own.
std::string libraryFailure(MagickWand* wand, bool succeeded, const char* operation) {
  const ExceptionType severity = MagickGetExceptionType(wand);
  if (succeeded && severity < ErrorException) {
    if (severity != UndefinedException) MagickClearException(wand);
    return "";
  }
  std::string text = takeWandException(wand);
  return text.empty() ? format("%s failed", operation) : text;
}

// Checks one library call on a frame; false after the run has been failed.
bool checked(ExportRun& run, MagickWand* wand, MagickBooleanType result, const char* operation) {
  std::string failure = libraryFailure(wand, result != MagickFalse, operation);
  if (failure.empty()) return true;
  failRun(run, failure);
  return false;
}

std::string progressText(const char* label, int n, int total) {
  if (total >= 100) return format("%s%3d / %d", label, n, total);
  if (total >= 10) return format("%s%2d / %d", label, n, total);
  return format("%s%d / %d", label, n, total);
}

// Loading fills the first half of the bar, processing the second.
void reportLoading(ExportRun& run, int n) {
  run.sink.setText(progressText(LoadingLabel, n, run.total));
  run.sink.setPosition(static_cast<int>((n - 1) * 0.5));
}

void reportProcessing(ExportRun& run, int n) {
  run.sink.setText(progressText(ProcessingLabel, n, run.total));
  run.sink.setPosition(static_cast<int>(run.total * 0.5 + (n - 1) * 0.5));
}

// One rendered frame; depends on nothing but its entry and the context, so
// frames are rendered on several threads and consumed in list order.
struct RenderedFrame {
  WandPtr image;        // null when the file could not be read
  std::string failure;  // the library's error while rendering
  std::vector<MessageRequest> messages;  // shown when the frame's turn comes
};

RenderedFrame renderForSequence(const FrameEntry& entry, const RenderContext& context) {
  RenderedFrame frame;
  HeldMessages hold(frame.messages);
  frame.image = renderFrame(entry, RenderMode::GifMode, context);
  if (!frame.image) return frame;
  MagickWand* image = frame.image.get();
  frame.failure = libraryFailure(image, true, "renderFrame()");
  if (!frame.failure.empty()) return frame;
  // Frames passed through unchanged keep their source's page geometry;
  // the optimiser refuses a sequence whose pages differ.
  const MagickBooleanType paged =
      MagickSetImagePage(image, MagickGetImageWidth(image), MagickGetImageHeight(image), 0, 0);
  frame.failure = libraryFailure(image, paged != MagickFalse, "MagickSetImagePage()");
  return frame;
}

// Load: every frame rendered, on the pool, and appended to the sequence in
// list order. The texts and messages come in that order too.
bool loadFrames(ExportRun& run, MagickWand* sequence) {
  OrderedWork<RenderedFrame> work(
      run.total, run.threads,
      [&run](int index) { return renderForSequence(*run.frames.at(index), run.context); },
      [&run] { return stopRequested(run); });
  for (int index = 0; index < run.total; ++index) {
    if (stopRequested(run)) return false;
    reportLoading(run, index + 1);
    std::optional<RenderedFrame> frame = work.take(index);
    if (!frame) return false;
    showHeldMessages(frame->messages);
    if (!frame->image) {
      run.stop.store(1);  // unreadable file: its message has just been shown
      return false;
    }
    if (!frame->failure.empty()) {
      failRun(run, frame->failure);
      return false;
    }
    if (!checked(run, sequence, MagickAddImage(sequence, frame->image.get()), "MagickAddImage()"))
      return false;
  }
  return true;
}

// Optimise: the library trims each frame to what changed. Not in mode 3,
// whose frames are each drawn on a cleared canvas.
WandPtr optimiseFrames(ExportRun& run, WandPtr sequence) {
  if (stopRequested(run)) return nullptr;
  if (run.total > OptimiseNoticeFrames) run.sink.setText(OptimisingText);
  if (run.context.output.backgroundMode == 3) return sequence;
  WandPtr optimised(MagickOptimizeImageLayers(sequence.get()));
  if (!optimised) {
    failRun(run, libraryFailure(sequence.get(), false, "MagickOptimizeImageLayers()"));
    return nullptr;
  }
  if (!checked(run, optimised.get(), MagickTrue, "MagickOptimizeImageLayers()")) return nullptr;
  return optimised;
}

// The colour steps below work on one frame's own wand and give the library's
// error ("" when it went well), so that they can run on any thread.
std::string posterize(MagickWand* wand, int levels) {
  if (levels <= 0) return "";
  const std::string map = format("o8x8,%d", levels);
  return libraryFailure(wand, MagickOrderedPosterizeImage(wand, map.c_str()) != MagickFalse,
                        "MagickOrderedPosterizeImage()");
}

// The colour tree depth the library picks for an opaque image of that many
// colours. For an image with transparency it picks one level less, which
// bands visibly; frames whose unchanged pixels went transparent keep the
// opaque depth.
size_t quantiseTreeDepth(int colourCount) {
  size_t depth = 1;
  for (size_t colours = static_cast<size_t>(colourCount); colours != 0; colours >>= 2) ++depth;
  return depth;
}

std::string quantise(MagickWand* wand, int colourCount) {
  const MagickBooleanType done =
      MagickQuantizeImage(wand, static_cast<size_t>(colourCount), MagickGetImageColorspace(wand),
                          quantiseTreeDepth(colourCount), MagickFalse, MagickFalse);
  return libraryFailure(wand, done != MagickFalse, "MagickQuantizeImage()");
}

std::string markAsGif(MagickWand* wand) {
  return libraryFailure(wand, MagickSetImageFormat(wand, "GIF") != MagickFalse,
                        "MagickSetImageFormat()");
}

// Colour " 默认": the GIF encoder's own palette reduction, applied by encoding
// the frame in memory and reading it back.
std::string roundTripThroughGif(MagickWand* frame) {
  size_t length = 0;
  unsigned char* blob = MagickGetImageBlob(frame, &length);
  if (!blob || length == 0) {
    if (blob) MagickRelinquishMemory(blob);
    return libraryFailure(frame, false, "MagickGetImageBlob()");
  }
  ClearMagickWand(frame);
  MagickBooleanType read = MagickReadImageBlob(frame, blob, length);
  MagickRelinquishMemory(blob);
  return libraryFailure(frame, read != MagickFalse, "MagickReadImageBlob()");
}

// A project of one frame is a still GIF: colour settings, no delay, no loop.
bool processSingleFrame(ExportRun& run, MagickWand* sequence, MagickWand* output, int levels) {
  const int colourCount = run.context.output.colourCount;
  std::string failure = posterize(sequence, levels);
  if (failure.empty() && colourCount > 0) {
    failure = markAsGif(sequence);
    if (failure.empty()) failure = quantise(sequence, colourCount);
  }
  if (!failure.empty()) {
    failRun(run, failure);
    return false;
  }
  return checked(run, output, MagickAddImage(output, sequence), "MagickAddImage()");
}

struct ColouredFrame {
  WandPtr image;
  std::string failure;
  FramePixels source;              // the frame before its colour step
  std::vector<uint16_t> indexes;   // its palette indexes after it
};

ColouredFrame colourFrame(WandPtr frame, int levels, int colourCount) {
  FramePixels source = framePixels(frame.get());
  if (source.empty()) {
    std::string failure = libraryFailure(frame.get(), false, "MagickExportImagePixels()");
    return {std::move(frame), std::move(failure), {}, {}};
  }
  std::string failure = posterize(frame.get(), levels);
  if (failure.empty()) failure = markAsGif(frame.get());
  if (failure.empty())
    failure = colourCount > 0 ? quantise(frame.get(), colourCount) : roundTripThroughGif(frame.get());
  if (!failure.empty()) return {std::move(frame), failure, {}, {}};
  bool failed = false;
  std::vector<uint16_t> indexes = paletteIndexes(frame.get(), failed);
  if (failed) failure = libraryFailure(frame.get(), false, "GetCacheViewVirtualPixels()");
  return {std::move(frame), failure, std::move(source), std::move(indexes)};
}

// The optimised sequence as one wand per frame, so that each frame can be
// coloured on its own thread; the frames share their pixels with the
// sequence until they change, and the sequence is gone afterwards.
bool splitFrames(ExportRun& run, WandPtr sequence, std::vector<WandPtr>& frames) {
  MagickResetIterator(sequence.get());
  while (MagickNextImage(sequence.get()) != MagickFalse) {
    WandPtr frame(MagickGetImage(sequence.get()));
    if (!frame) {
      failRun(run, libraryFailure(sequence.get(), false, "MagickGetImage()"));
      return false;
    }
    frames.push_back(std::move(frame));
  }
  return true;
}

// Pixels that show what the frames before them left on the screen become
// transparent, in display order, before the colour step. Not in mode 3,
// whose frames each start on a cleared canvas.
bool clearUnchangedPixels(ExportRun& run, std::vector<WandPtr>& frames) {
  if (run.context.output.backgroundMode == 3 || frames.size() < 2) return true;
  size_t width = 0, height = 0;
  ssize_t x = 0, y = 0;
  MagickGetImagePage(frames.front().get(), &width, &height, &x, &y);
  if (width == 0 || height == 0) return true;
  DisplayedCanvas canvas(width, height);
  for (WandPtr& frame : frames) {
    if (stopRequested(run)) return false;
    if (!checked(run, frame.get(), canvas.takeFrame(frame.get()) ? MagickTrue : MagickFalse,
                 "MagickImportImagePixels()"))
      return false;
  }
  return true;
}

// Colour, on the pool; then disposal, delay and loop count, frame by frame
// in list order, into `output`.
bool processFrames(ExportRun& run, WandPtr sequence, MagickWand* output, int levels) {
  const OutputSettings& settings = run.context.output;
  std::vector<WandPtr> frames;
  if (!splitFrames(run, std::move(sequence), frames)) return false;
  const int count = static_cast<int>(frames.size());
  if (!clearUnchangedPixels(run, frames)) return false;
  size_t width = 0, height = 0;
  ssize_t x = 0, y = 0;
  MagickGetImagePage(frames.front().get(), &width, &height, &x, &y);
  const int colourCount = settings.colourCount;
  ShownColours shown(width, height, colourCount > 0 ? static_cast<size_t>(colourCount) : 256);
  const bool keepShownColours = settings.backgroundMode != 3;
  OrderedWork<ColouredFrame> work(
      count, run.threads,
      [&](int index) {
        return colourFrame(std::move(frames[static_cast<size_t>(index)]), levels,
                           settings.colourCount);
      },
      [&run] { return stopRequested(run); });
  for (int n = 1; n <= count; ++n) {
    if (stopRequested(run)) return false;
    reportProcessing(run, n);
    std::optional<ColouredFrame> frame = work.take(n - 1);
    if (!frame) return false;
    if (!frame->failure.empty()) {
      failRun(run, frame->failure);
      return false;
    }
    MagickWand* image = frame->image.get();
    if (keepShownColours &&
        !checked(run, image,
                 shown.takeColouredFrame(image, frame->source, std::move(frame->indexes))
                     ? MagickTrue
                     : MagickFalse,
                 "GetCacheViewAuthenticPixels()"))
      return false;
    frame->source = {};
    const FrameEntry* entry = run.frames.at(n - 1);
    // Every frame but the last is cleared to the background before the next.
    if (settings.backgroundMode == 3 && n != 1 &&
        !checked(run, output, MagickSetImageDispose(output, BackgroundDispose),
                 "MagickSetImageDispose()"))
      return false;
    const double delay = entry ? entry->delay : 0.0;
    if (!checked(run, image,
                 MagickSetImageDelay(image, static_cast<size_t>(gifDelayCentiseconds(delay))),
                 "MagickSetImageDelay()"))
      return false;
    if (!checked(run, output, MagickAddImage(output, image), "MagickAddImage()")) return false;
    // "loop" = "3" is read back as three plays (the file holds two repeats).
    if (n == 1) {
      const std::string loop = format("%d", settings.loopIndex);
      if (!checked(run, output, MagickSetImageProperty(output, "loop", loop.c_str()),
                   "MagickSetImageProperty()"))
        return false;
    }
  }
  return !stopRequested(run);
}

// Written through a stream, the library takes each image's format from its
// source file name (a PNG frame would make the file a PNG of one frame), so
// every image is marked as GIF and loses that name; writing starts at the
// current image, so the iterator goes back to the first.
bool markAllAsGif(ExportRun& run, MagickWand* output) {
  if (!checked(run, output, MagickSetFormat(output, "gif"), "MagickSetFormat()")) return false;
  MagickResetIterator(output);
  while (MagickNextImage(output) != MagickFalse) {
    if (!checked(run, output, MagickSetImageFormat(output, "GIF"), "MagickSetImageFormat()") ||
        !checked(run, output, MagickSetImageFilename(output, ""), "MagickSetImageFilename()"))
      return false;
  }
  MagickResetIterator(output);
  return true;
}

// Write: into a fresh file beside the target, renamed over it only when the
// whole GIF is on disk (see output_file.h for what a target may be). The
// file is handed to the library as a stream, so nothing in the path is read
// as a format prefix or a frame pattern.
bool writeGif(ExportRun& run, MagickWand* output, const std::string& path) {
  OutputTarget target;
  TemporaryOutput temporary;
  std::string failure;
  if (!resolveOutputTarget(path, target, failure) || !temporary.create(target, ".gif", failure)) {
    failTarget(run, failure);
    return false;
  }
  int writeError = 0;
  FILE* file = openRecordingStream(temporary.fd(), writeError);
  if (!file) {
    failRun(run, systemErrorText(target.path));
    return false;
  }
  const MagickBooleanType written = MagickWriteImagesFile(output, file);
  failure = libraryFailure(output, written != MagickFalse, "MagickWriteImages()");
  if (std::fflush(file) != 0 && failure.empty()) failure = "MagickWriteImages() failed";
  std::fclose(file);
  // The library's text of a failed write names no file and no reason.
  if (!failure.empty() && writeError != 0) {
    errno = writeError;
    failure += " (" + systemErrorText(target.path) + ")";
  }
  if (failure.empty()) temporary.commit(failure);
  if (!failure.empty()) {
    failRun(run, failure);
    return false;
  }
  return true;
}

bool exportFrames(ExportRun& run, const std::string& outputPath) {
  WandPtr sequence = newWand();
  WandPtr output = newWand();
  if (!loadFrames(run, sequence.get())) return false;
  sequence = optimiseFrames(run, std::move(sequence));
  if (!sequence) return false;

  const int levels = uniformityLevels(run.context.output.uniformityIndex);
  const bool processed = run.total <= 1
                             ? processSingleFrame(run, sequence.get(), output.get(), levels)
                             : processFrames(run, std::move(sequence), output.get(), levels);
  sequence.reset();
  if (!processed || !markAllAsGif(run, output.get())) return false;

  if (stopRequested(run)) return false;
  run.sink.setText(WritingText);
  run.sink.setStopEnabled(false);
  return writeGif(run, output.get(), outputPath);
}

}  // namespace

int gifDelayCentiseconds(double delaySeconds) {
  // The file's field holds 16 bits; a delay beyond it (or no number) must not
  // reach an undefined float-to-int conversion or wrap around.
  const double centiseconds = (delaySeconds + 0.00012) * 100;
  if (!(centiseconds > 0)) return 0;
  if (centiseconds >= MaxGifDelayCentiseconds) return MaxGifDelayCentiseconds;
  return static_cast<int>(centiseconds);
}

int uniformityLevels(int uniformityIndex) {
  static const int levels[] = {0, 32, 24, 20, 18, 16, 14, 12, 10, 8, 6};
  if (uniformityIndex < 0 || uniformityIndex > 10) return 0;
  return levels[uniformityIndex];
}

JobOutcome runGifExport(const FrameList& frames, const RenderContext& context,
                        const std::string& outputPath, ProgressSink& sink, StopFlag& stop) {
  startMagick();
  ExportRun run{frames, context, sink, stop, frames.count(), workerThreadCount()};
  sink.setRange(run.total);
  const bool finished = run.total > 0 && exportFrames(run, outputPath);
  const JobOutcome outcome = finished ? JobOutcome::Finished : JobOutcome::Stopped;
  sink.complete(outcome);
  return outcome;
}
