#include "render/gif_export.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "common/text.h"
#include "common/translation.h"
#include "image/magick_environment.h"
#include "render/gif_colour_steps.h"
#include "render/gif_pipeline.h"
#include "render/render_frame.h"
#include "render/unchanged_colours.h"
#include "render/unchanged_pixels.h"

namespace {

const GifJobTexts ExportTexts = {N_("加载图片: "), N_("处理图片: "), N_("优化图片...")};

// The colour tree depth the library picks for an opaque image of that many
// colours. For an image with transparency it picks one level less, which
// bands visibly; frames whose unchanged pixels went transparent keep the
// opaque depth.
size_t quantiseTreeDepth(int colourCount) {
  size_t depth = 1;
  for (size_t colours = static_cast<size_t>(colourCount); colours != 0; colours >>= 2) ++depth;
  return depth;
}

// A project of one frame is a still GIF: colour settings, no delay, no loop,
// and " 默认" leaves the palette to the writer.
ColouredFrame colourSingleFrame(WandPtr frame, int levels, int colourCount) {
  std::string failure = posterize(frame.get(), levels);
  if (failure.empty()) failure = markAsGif(frame.get());
  if (failure.empty() && colourCount > 0)
    failure = quantise(frame.get(), colourCount, quantiseTreeDepth(colourCount));
  return {std::move(frame), failure, {}, {}};
}

ColouredFrame colourFrame(WandPtr frame, int levels, int colourCount) {
  FramePixels source = framePixels(frame.get());
  if (source.empty()) {
    std::string failure = wandFailure(frame.get(), false, "MagickExportImagePixels()");
    return {std::move(frame), std::move(failure), {}, {}};
  }
  std::string failure = posterize(frame.get(), levels);
  if (failure.empty()) failure = markAsGif(frame.get());
  if (failure.empty())
    failure = colourCount > 0 ? quantise(frame.get(), colourCount, quantiseTreeDepth(colourCount))
                              : roundTripThroughGif(frame.get());
  if (failure.empty()) failure = markAsGif(frame.get());
  if (!failure.empty()) return {std::move(frame), failure, {}, {}};
  bool failed = false;
  std::vector<uint16_t> indexes = paletteIndexes(frame.get(), failed);
  if (failed) failure = wandFailure(frame.get(), false, "GetCacheViewVirtualPixels()");
  return {std::move(frame), failure, std::move(source), std::move(indexes)};
}

// The frame list's export: each entry rendered at the output size, and two
// steps around the colour reduction that keep what the screen shows.
class ExportJob : public GifJob {
public:
  // A stop makes the renders under way give up.
  ExportJob(const FrameList& frames, const RenderContext& context, const StopFlag& stop)
      : frames_(frames),
        context_{context.output, context.fonts, &stop},
        levels_(uniformityLevels(context.output.uniformityIndex)) {}

  size_t frameArea() const override {
    return static_cast<size_t>(std::max(context_.output.width, 1)) *
           static_cast<size_t>(std::max(context_.output.height, 1));
  }

  // Depends on nothing but its entry and the context, so frames are rendered
  // on several threads.
  MadeFrame make(int index) override {
    MadeFrame frame;
    HeldMessages hold(frame.messages);
    frame.image = renderFrame(*frames_.at(index), RenderMode::GifMode, context_);
    if (!frame.image) return frame;  // unreadable file: its message is held
    MagickWand* image = frame.image.get();
    frame.failure = wandFailure(image, true, "renderFrame()");
    if (!frame.failure.empty()) return frame;
    // Frames passed through unchanged keep their source's page geometry; the
    // optimisation takes every frame whole, on the canvas of the first.
    const MagickBooleanType paged =
        MagickSetImagePage(image, MagickGetImageWidth(image), MagickGetImageHeight(image), 0, 0);
    frame.failure = wandFailure(image, paged != MagickFalse, "MagickSetImagePage()");
    return frame;
  }

  // Mode 3's frames each start on a cleared canvas.
  bool optimisesLayers() const override { return context_.output.backgroundMode != 3; }

  // Pixels that show what the frames before them left on the screen become
  // transparent, in display order, before the colour step. Not in mode 3.
  std::string handOver(MagickWand* image, int index) override {
    if (index == 0) {
      size_t width = 0, height = 0;
      ssize_t x = 0, y = 0;
      MagickGetImagePage(image, &width, &height, &x, &y);
      const int colourCount = context_.output.colourCount;
      shown_.emplace(width, height, colourCount > 0 ? static_cast<size_t>(colourCount) : 256);
      if (optimisesLayers() && frames_.count() >= 2 && width != 0 && height != 0)
        canvas_.emplace(width, height);
    }
    if (canvas_ && !canvas_->takeFrame(image, context_.stop))
      return wandFailure(image, false, "MagickImportImagePixels()");
    return "";
  }

  ColouredFrame colour(WandPtr frame, int) override {
    const int colourCount = context_.output.colourCount;
    return frames_.count() <= 1 ? colourSingleFrame(std::move(frame), levels_, colourCount)
                                : colourFrame(std::move(frame), levels_, colourCount);
  }

  std::string settle(ColouredFrame& frame, int index) override {
    if (frames_.count() <= 1) return "";
    const OutputSettings& settings = context_.output;
    MagickWand* image = frame.image.get();
    const int n = index + 1;
    if (optimisesLayers() &&
        !shown_->takeColouredFrame(image, frame.source, std::move(frame.indexes), context_.stop))
      return wandFailure(image, false, "GetCacheViewAuthenticPixels()");
    frame.source = {};
    // Every frame but the last is cleared to the background before the next.
    if (settings.backgroundMode == 3 && n != frames_.count()) {
      const std::string failure = wandFailure(
          image, MagickSetImageDispose(image, BackgroundDispose) != MagickFalse,
          "MagickSetImageDispose()");
      if (!failure.empty()) return failure;
    }
    const FrameEntry* entry = frames_.at(index);
    const double delay = entry ? entry->delay : 0.0;
    std::string failure = wandFailure(
        image,
        MagickSetImageDelay(image, static_cast<size_t>(gifDelayCentiseconds(delay))) != MagickFalse,
        "MagickSetImageDelay()");
    // "loop" = "3" is read back as three plays (the file holds two repeats).
    if (failure.empty() && n == 1) failure = setLoop(image, settings.loopIndex);
    return failure;
  }

  std::string libraryFailure(MagickWand* wand, bool succeeded, const char* operation) override {
    return wandFailure(wand, succeeded, operation);
  }

private:
  const FrameList& frames_;
  const RenderContext context_;
  const int levels_;
  std::optional<DisplayedCanvas> canvas_;
  std::optional<ShownColours> shown_;
};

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

GifWrite writeGifWithin(const FrameList& frames, const RenderContext& context,
                        const std::string& outputPath, long long maxBytes, long long& bytes,
                        ProgressSink& sink, StopFlag& stop) {
  startMagick();
  const int total = frames.count();
  sink.setRange(total);
  ExportJob job(frames, context, stop);
  GifFileLimit limit;
  limit.maxBytes = maxBytes;
  const bool finished =
      total > 0 && runGifPipeline(job, ExportTexts, total, outputPath, sink, stop, &limit);
  bytes = limit.bytes;
  if (finished) return GifWrite::Written;
  return limit.tooLarge && stop.load() == 0 ? GifWrite::TooLarge : GifWrite::Stopped;
}

JobOutcome runGifExport(const FrameList& frames, const RenderContext& context,
                        const std::string& outputPath, ProgressSink& sink, StopFlag& stop) {
  long long bytes = 0;
  const GifWrite written = writeGifWithin(frames, context, outputPath, -1, bytes, sink, stop);
  const JobOutcome outcome = written == GifWrite::Written ? JobOutcome::Finished : JobOutcome::Stopped;
  sink.complete(outcome);
  return outcome;
}
