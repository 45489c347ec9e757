// Frames per second of a 100-frame GIF export at 400 x 300, from photographs
// larger than the frame (so every frame is scaled), with the default settings.
#include <cstdlib>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "common/text.h"
#include "image/magick_environment.h"
#include "render/gif_export.h"
#include "render/render_frame.h"

namespace {

constexpr int FrameCount = 100;
// Frame i shows source i % 10, so frame 37 loads source7.jpg and each source appears ten times in
// the export.
constexpr int SourceCount = 10;

std::string makeFolder() {
  // A writable array, because mkdtemp replaces the six X's in place.
  char pattern[] = "/tmp/pelorin-bench-XXXXXX";
  if (!mkdtemp(pattern)) std::exit(1);
  return pattern;
}

// Photograph-like sources: one plasma at 800 x 600, turned a little further
// for each source so that no two frames are alike.
bool makeSources(const std::string& folder) {
  PixelWand* fill = NewPixelWand();
  for (int i = 0; i < SourceCount; ++i) {
    WandPtr wand = newWand();
    // The program's policy decodes only its own formats: the tool makes the plasma.
    const std::string plasma = format("%s/plasma%d.png", folder.c_str(), i);
    const std::string make = format("env -u MAGICK_CONFIGURE_PATH convert -size %dx%d plasma:fractal '%s'",
                                    800, 600, plasma.c_str());
    if (std::system(make.c_str()) != 0 || !MagickReadImage(wand.get(), plasma.c_str())) return false;
    // Source 0 stays level and source 9 is turned 27 degrees. Turning enlarges the canvas to hold
    // the corners, to about 985 x 898 at 27 degrees, so the crop below brings the size back to at
    // most 800 x 600.
    MagickRotateImage(wand.get(), fill, i * 3.0);
    MagickCropImage(wand.get(), 800, 600, 0, 0);
    const std::string path = format("%s/source%d.jpg", folder.c_str(), i);
    if (!MagickWriteImage(wand.get(), path.c_str())) return false;
  }
  DestroyPixelWand(fill);
  return true;
}

// Notes when each stage begins, from the job's own texts.
class StageClock : public ProgressSink {
public:
  using Clock = std::chrono::steady_clock;
  void setText(const std::string& text) override {
    const Clock::time_point now = Clock::now();
    // The processing text is matched by its prefix and only its first arrival is kept, so later
    // ones don't move the start of the stage.
    if (text == "优化图片...") optimising = now;
    else if (text.rfind("处理图片", 0) == 0 && processing == Clock::time_point{}) processing = now;
    else if (text == "正在生成gif动态图...") writing = now;
  }
  // A default time_point marks a stage not yet seen. The differences taken in timeExport mean
  // something only once all three texts have arrived, in this order.
  Clock::time_point optimising, processing, writing;
};

double secondsBetween(StageClock::Clock::time_point from, StageClock::Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

struct Timing {
  double seconds;
  JobOutcome outcome;
  double loading, optimising, processing, writing;
};

Timing timeExport(const std::string& folder, OutputSettings& output) {
  FrameList frames;
  for (int i = 0; i < FrameCount; ++i)
    frames.append(makeFrameEntry(format("%s/source%d.jpg", folder.c_str(), i % SourceCount), 0.1f));
  FontFileTable fonts;
  const RenderContext context{output, fonts};
  StageClock sink;
  // Nothing here raises the flag, so an outcome other than Finished comes from the export itself.
  StopFlag stop{0};
  const auto start = StageClock::Clock::now();
  const JobOutcome outcome = runGifExport(frames, context, folder + "/bench.gif", sink, stop);
  const auto end = StageClock::Clock::now();
  // Each stage ends where the next begins, so the four parts add up to the total: marks at 1, 3
  // and 6 s of a 7 s run give 1, 2, 3 and 1 s.
  return {secondsBetween(start, end), outcome, secondsBetween(start, sink.optimising),
          secondsBetween(sink.optimising, sink.processing),
          secondsBetween(sink.processing, sink.writing), secondsBetween(sink.writing, end)};
}

}  // namespace

int main() {
  const std::string folder = makeFolder();
  // Set before startMagick, so the start already sees the run's own folder.
  setenv("PELORIN_GIF_CONFIG_DIR", folder.c_str(), 1);
  startMagick();
  if (!makeSources(folder)) {
    std::fprintf(stderr, "could not make the source images\n");
    return 1;
  }
  struct Case { const char* name; int colourCount; int backgroundMode; };
  for (const Case& c : {Case{"256 colours, white", 256, 1}, Case{"default colours, white", 0, 1},
                        Case{"256 colours, de-ghosted", 256, 3}}) {
    // Fresh settings for each case, so nothing carries over from the one before.
    OutputSettings output;
    output.width = 400;
    output.height = 300;
    output.colourCount = c.colourCount;
    applyBackgroundMode(output, c.backgroundMode);
    const Timing timing = timeExport(folder, output);
    if (timing.outcome != JobOutcome::Finished) {
      std::fprintf(stderr, "%s: the export stopped\n", c.name);
      return 1;
    }
    // 100 frames in 4 s print as 25.0 frames/s. The size is read now because the next case writes
    // to the same bench.gif.
    std::printf("%-26s %3d frames 400x300: %6.2f s, %6.1f frames/s, %7.0f KiB\n", c.name,
                FrameCount, timing.seconds, FrameCount / timing.seconds,
                std::filesystem::file_size(folder + "/bench.gif") / 1024.0);
    std::printf("    load %.2f s, optimise %.2f s, process %.2f s, write %.2f s\n", timing.loading,
                timing.optimising, timing.processing, timing.writing);
  }
  // Removed only after the last case, since all of them read the same sources.
  std::filesystem::remove_all(folder);
  return 0;
}
