#include "render/gif_export.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <vector>

#include "common/ordered_work.h"
#include "common/output_file.h"
#include "common/services.h"
#include "common/text.h"
#include "common/translation.h"
#include "common/worker_threads.h"
#include "image/magick_environment.h"
#include "common/ordered_handoff.h"
#include "render/gif_stream_writer.h"
#include "render/layer_optimiser.h"
#include "render/render_frame.h"
#include "render/unchanged_colours.h"
#include "render/unchanged_pixels.h"

namespace {

const char* const LibraryErrorMessage = N_("错误：%s\n\n请进入官网联系我们的客服。");
const char* const TargetErrorMessage = N_("错误：%s");
const char* const LoadingLabel = N_("加载图片: ");
const char* const ProcessingLabel = N_("处理图片: ");
const char* const OptimisingText = N_("优化图片...");
const char* const WritingText = N_("正在生成gif动态图...");
// Above this many frames the optimisation gets its own status text.
constexpr int OptimiseNoticeFrames = 20;
constexpr int TrimEveryFrames = 16;
// How many optimised frames may wait for their colour step and write.
constexpr int WriteDistance = 32;

struct ExportRun {
  const FrameList& frames;
  const RenderContext& context;
  ProgressSink& sink;
  StopFlag& stop;
  int total;
  int threads;
  int loaded = 0;     // the last frame reported loading
  int processed = 0;  // the last frame reported processing
  std::string writeFailure;  // the file could not take a frame
};

bool stopRequested(const ExportRun& run) { return run.stop.load() != 0; }

// Shows the library's complaint and stops the run: a sequence with a failed
// frame is never written.
void failRun(ExportRun& run, const std::string& libraryText) {
  showMessage(format(tx(LibraryErrorMessage), libraryText.c_str()), tx(titles::Error), MessageIcon::Error);
  run.stop.store(1);
}

// A target the user named that cannot take the GIF (a pipe, a folder, no
// room): the user's own matter, so the message sends nobody to the vendor.
void failTarget(ExportRun& run, const std::string& why) {
  showMessage(format(tx(TargetErrorMessage), why.c_str()), tx(titles::Error), MessageIcon::Error);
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

// Loading fills the first half of the bar, processing the second. Frames are
// processed while later ones still load, so the bar counts both: it reads as
// the two halves one after the other when nothing overlaps. Each frame shows
// its loading text before its processing text.
int barPosition(const ExportRun& run) {
  if (run.processed == 0) return static_cast<int>((run.loaded - 1) * 0.5);
  return static_cast<int>(run.loaded * 0.5 + (run.processed - 1) * 0.5);
}

void reportLoading(ExportRun& run, int n) {
  run.loaded = n;
  run.sink.setText(progressText(tx(LoadingLabel), n, run.total));
  run.sink.setPosition(barPosition(run));
}

void reportProcessing(ExportRun& run, int n) {
  run.processed = n;
  run.sink.setText(progressText(tx(ProcessingLabel), n, run.total));
  run.sink.setPosition(barPosition(run));
}

bool optimising(const ExportRun& run) { return run.context.output.backgroundMode != 3; }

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
  // Frames passed through unchanged keep their source's page geometry; the
  // optimisation takes every frame whole, on the canvas of the first.
  const MagickBooleanType paged =
      MagickSetImagePage(image, MagickGetImageWidth(image), MagickGetImageHeight(image), 0, 0);
  frame.failure = libraryFailure(image, paged != MagickFalse, "MagickSetImagePage()");
  return frame;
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

// Written alone, the library takes an image's format from its source file
// name (a PNG frame would come out as a PNG), so each frame is marked as GIF
// and loses that name.
std::string markAsGif(MagickWand* wand) {
  if (MagickSetImageFormat(wand, "GIF") == MagickFalse)
    return libraryFailure(wand, false, "MagickSetImageFormat()");
  return libraryFailure(wand, MagickSetImageFilename(wand, "") != MagickFalse,
                        "MagickSetImageFilename()");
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

struct ColouredFrame {
  WandPtr image;
  std::string failure;
  FramePixels source;              // the frame before its colour step
  std::vector<uint16_t> indexes;   // its palette indexes after it
};

// A project of one frame is a still GIF: colour settings, no delay, no loop,
// and " 默认" leaves the palette to the writer.
ColouredFrame colourSingleFrame(WandPtr frame, int levels, int colourCount) {
  std::string failure = posterize(frame.get(), levels);
  if (failure.empty()) failure = markAsGif(frame.get());
  if (failure.empty() && colourCount > 0) failure = quantise(frame.get(), colourCount);
  return {std::move(frame), failure, {}, {}};
}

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
  if (failure.empty()) failure = markAsGif(frame.get());
  if (!failure.empty()) return {std::move(frame), failure, {}, {}};
  bool failed = false;
  std::vector<uint16_t> indexes = paletteIndexes(frame.get(), failed);
  if (failed) failure = libraryFailure(frame.get(), false, "GetCacheViewVirtualPixels()");
  return {std::move(frame), failure, std::move(source), std::move(indexes)};
}

// The stages after the render, frame by frame in display order: layer
// optimisation, unchanged pixels made transparent, colour (on the pool),
// shown colours kept, delay and disposal, and the write. Only the frames
// between the render and the write are held.
class FrameStream {
public:
  FrameStream(ExportRun& run, GifStreamWriter& writer)
      : run_(run),
        writer_(writer),
        levels_(uniformityLevels(run.context.output.uniformityIndex)),
        colouring_(
            run.total, run.threads, [this](int index) { return colour(index); },
            [&run] { return stopRequested(run); }) {}

  ~FrameStream() {
    // Workers waiting for a frame that will not come are woken first.
    optimised_.close();
    colouring_.finish();
  }

  // The next rendered frame, in list order.
  bool take(RenderedFrame frame, bool last) {
    std::vector<WandPtr> ready;
    std::string failure;
    if (optimising(run_)) {
      // Read here rather than on the pool: the frames waiting in the pool's
      // window then hold their pixels once, not twice.
      LayerPixels pixels = layerPixels(frame.image.get());
      if (pixels.rgba.empty())
        return fail(libraryFailure(frame.image.get(), false, "MagickExportImagePixels()"));
      failure = optimiser_.push(std::move(frame.image), std::move(pixels), ready);
      if (last && run_.total > OptimiseNoticeFrames) run_.sink.setText(tx(OptimisingText));
      if (last && failure.empty()) failure = optimiser_.finish(ready);
    } else {
      if (last && run_.total > OptimiseNoticeFrames) run_.sink.setText(tx(OptimisingText));
      ready.push_back(std::move(frame.image));
    }
    if (!failure.empty()) return fail(failure);
    for (WandPtr& optimised : ready)
      if (!handOver(std::move(optimised))) return false;
    // The pool colours frames ahead of the write. A fixed distance, not one
    // that follows the thread count, keeps the texts' order the same on
    // every machine.
    while (handedOver_ - written_ > WriteDistance)
      if (!writeNext()) return false;
    return true;
  }

  bool finish() {
    while (written_ < handedOver_)
      if (!writeNext()) return false;
    return written_ == run_.total;
  }

private:
  bool fail(const std::string& failure) {
    failRun(run_, failure);
    return false;
  }

  ColouredFrame colour(int index) {
    std::optional<WandPtr> frame = optimised_.take(index);
    if (!frame) return {nullptr, "stopped", {}, {}};
    const int colourCount = run_.context.output.colourCount;
    return run_.total <= 1 ? colourSingleFrame(std::move(*frame), levels_, colourCount)
                           : colourFrame(std::move(*frame), levels_, colourCount);
  }

  // Pixels that show what the frames before them left on the screen become
  // transparent, in display order, before the colour step. Not in mode 3,
  // whose frames each start on a cleared canvas.
  bool handOver(WandPtr frame) {
    MagickWand* image = frame.get();
    if (handedOver_ == 0) {
      size_t width = 0, height = 0;
      ssize_t x = 0, y = 0;
      MagickGetImagePage(image, &width, &height, &x, &y);
      const int colourCount = run_.context.output.colourCount;
      shown_.emplace(width, height, colourCount > 0 ? static_cast<size_t>(colourCount) : 256);
      if (optimising(run_) && run_.total >= 2 && width != 0 && height != 0)
        canvas_.emplace(width, height);
    }
    if (canvas_ && !canvas_->takeFrame(image))
      return fail(libraryFailure(image, false, "MagickImportImagePixels()"));
    optimised_.put(handedOver_++, std::move(frame));
    return true;
  }

  // Takes the next coloured frame, gives it its delay, disposal and loop
  // count, and writes it.
  bool writeNext() {
    if (stopRequested(run_)) return false;
    const int n = written_ + 1;
    // A still GIF has no processing texts.
    if (run_.total > 1) reportProcessing(run_, n);
    std::optional<ColouredFrame> frame = colouring_.take(written_);
    if (!frame) return false;
    if (!frame->failure.empty()) return fail(frame->failure);
    MagickWand* image = frame->image.get();
    if (run_.total > 1 && !settle(*frame, n)) return false;
    run_.writeFailure = writer_.append(image);
    if (!run_.writeFailure.empty()) {
      run_.stop.store(1);  // the message, with the system's reason, comes after the file closes
      return false;
    }
    ++written_;
    // Frames are made and freed on many threads; without this the freed
    // pages stay with the threads' heaps and the process grows with the run.
    if (written_ % TrimEveryFrames == 0) malloc_trim(0);
    return true;
  }

  bool settle(ColouredFrame& frame, int n) {
    const OutputSettings& settings = run_.context.output;
    MagickWand* image = frame.image.get();
    if (optimising(run_) &&
        !checked(run_, image,
                 shown_->takeColouredFrame(image, frame.source, std::move(frame.indexes))
                     ? MagickTrue
                     : MagickFalse,
                 "GetCacheViewAuthenticPixels()"))
      return false;
    frame.source = {};
    // Every frame but the last is cleared to the background before the next.
    if (settings.backgroundMode == 3 && n != run_.total &&
        !checked(run_, image, MagickSetImageDispose(image, BackgroundDispose),
                 "MagickSetImageDispose()"))
      return false;
    const FrameEntry* entry = run_.frames.at(n - 1);
    const double delay = entry ? entry->delay : 0.0;
    if (!checked(run_, image,
                 MagickSetImageDelay(image, static_cast<size_t>(gifDelayCentiseconds(delay))),
                 "MagickSetImageDelay()"))
      return false;
    // "loop" = "3" is read back as three plays (the file holds two repeats).
    if (n == 1) {
      const std::string loop = format("%d", settings.loopIndex);
      if (!checked(run_, image, MagickSetImageProperty(image, "loop", loop.c_str()),
                   "MagickSetImageProperty()"))
        return false;
    }
    return true;
  }

  ExportRun& run_;
  GifStreamWriter& writer_;
  const int levels_;
  LayerOptimiser optimiser_;
  std::optional<DisplayedCanvas> canvas_;
  std::optional<ShownColours> shown_;
  OrderedHandoff<WandPtr> optimised_;
  OrderedWork<ColouredFrame> colouring_;
  int handedOver_ = 0;
  int written_ = 0;
};

// Load: every frame rendered, on the pool, and handed to the stream in list
// order. The texts and messages come in that order too.
bool streamFrames(ExportRun& run, GifStreamWriter& writer) {
  OrderedWork<RenderedFrame> rendering(
      run.total, run.threads,
      [&run](int index) { return renderForSequence(*run.frames.at(index), run.context); },
      [&run] { return stopRequested(run); });
  FrameStream stream(run, writer);
  for (int index = 0; index < run.total; ++index) {
    if (stopRequested(run)) return false;
    reportLoading(run, index + 1);
    std::optional<RenderedFrame> frame = rendering.take(index);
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
    if (!stream.take(std::move(*frame), index + 1 == run.total)) return false;
  }
  return stream.finish() && !stopRequested(run);
}

// The file goes into a fresh file beside the target, renamed over it only
// when the whole GIF is on disk (see output_file.h for what a target may be).
// It is handed to the library as a stream, so nothing in the path is read as
// a format prefix or a frame pattern.
bool exportFrames(ExportRun& run, const std::string& outputPath) {
  OutputTarget target;
  TemporaryOutput temporary;
  std::string failure;
  if (!resolveOutputTarget(outputPath, target, failure) ||
      !temporary.create(target, ".gif", failure)) {
    failTarget(run, failure);
    return false;
  }
  int writeError = 0;
  FILE* file = openRecordingStream(temporary.fd(), writeError);
  if (!file) {
    failRun(run, systemErrorText(target.path));
    return false;
  }
  GifStreamWriter writer(file, run.total);
  bool streamed = streamFrames(run, writer);
  if (streamed && !stopRequested(run)) {
    run.sink.setText(tx(WritingText));
    run.sink.setStopEnabled(false);
    failure = writer.finish();
    if (std::fflush(file) != 0 && failure.empty()) failure = "MagickWriteImages() failed";
  } else {
    failure = run.writeFailure;
  }
  std::fclose(file);
  if (!streamed && failure.empty()) return false;
  // The writer's own text of a failed write names no file and no reason.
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
  ExportRun run{frames, context, sink, stop, frames.count(), workerThreadCount(), 0, 0, {}};
  sink.setRange(run.total);
  const bool finished = run.total > 0 && exportFrames(run, outputPath);
  const JobOutcome outcome = finished ? JobOutcome::Finished : JobOutcome::Stopped;
  sink.complete(outcome);
  return outcome;
}
