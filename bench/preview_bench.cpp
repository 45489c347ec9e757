// Preparation time of a 100-frame preview at 640 x 360 from photograph-like
// sources of the same size: every frame rendered, dithered when asked and
// kept as JPEG bytes.
#include <cstdlib>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "common/services.h"
#include "common/text.h"
#include "image/magick_environment.h"
#include "preview/preview_preparation.h"
#include "render/prepare_output.h"

namespace {

constexpr int FrameCount = 100;
constexpr int SourceCount = 10;
constexpr int Width = 640;
constexpr int Height = 360;

std::string makeFolder() {
  char pattern[] = "/tmp/pelorin-bench-XXXXXX";
  if (!mkdtemp(pattern)) std::exit(1);
  return pattern;
}

// Plasma turned a little further for each source, so no two are alike.
bool makeSources(const std::string& folder) {
  PixelWand* fill = NewPixelWand();
  for (int i = 0; i < SourceCount; ++i) {
    WandPtr wand = newWand();
    // The program's policy decodes only its own formats: the tool makes the plasma.
    const std::string plasma = format("%s/plasma%d.png", folder.c_str(), i);
    const std::string make = format("env -u MAGICK_CONFIGURE_PATH convert -size %dx%d plasma:fractal '%s'",
                                    Width + 80, Height + 80, plasma.c_str());
    if (std::system(make.c_str()) != 0 || !MagickReadImage(wand.get(), plasma.c_str())) return false;
    MagickRotateImage(wand.get(), fill, i * 3.0);
    MagickCropImage(wand.get(), Width, Height, 40, 40);
    MagickSetImagePage(wand.get(), Width, Height, 0, 0);
    const std::string path = format("%s/source%d.jpg", folder.c_str(), i);
    if (!MagickWriteImage(wand.get(), path.c_str())) return false;
  }
  DestroyPixelWand(fill);
  return true;
}

// The status line is the progress; a benchmark has no use for it.
class QuietServices : public ConsoleServices {
public:
  void setStatusPart(int, const std::string&) override {}
};

}  // namespace

int main() {
  const std::string folder = makeFolder();
  setenv("PELORIN_GIF_CONFIG_DIR", folder.c_str(), 1);
  startMagick();
  QuietServices quiet;
  setServices(&quiet);
  if (!makeSources(folder)) {
    std::fprintf(stderr, "could not make the source images\n");
    return 1;
  }
  FrameList frames;
  for (int i = 0; i < FrameCount; ++i)
    frames.append(makeFrameEntry(format("%s/source%d.jpg", folder.c_str(), i % SourceCount), 0.1f));
  FontFileTable fonts;

  struct Case { const char* name; int colourListIndex; int uniformityIndex; };
  for (const Case& c : {Case{"default colours", 0, 0}, Case{"256 colours", 3, 0},
                        Case{"256 colours, uniformity 100%", 3, 1}}) {
    OutputSettings output;
    output.width = Width;
    output.height = Height;
    output.colourListIndex = c.colourListIndex;
    output.uniformityIndex = c.uniformityIndex;
    if (prepareOutput(output, frames) != PrepareResult::Ready) return 1;
    PreviewData data;
    StopFlag stop{0};
    const auto start = std::chrono::steady_clock::now();
    const bool rendered = renderPreviewFrames(frames, output, fonts, stop, data);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!rendered) {
      std::fprintf(stderr, "%s: the preparation stopped\n", c.name);
      return 1;
    }
    size_t bytes = 0;
    for (const PreviewFrame& frame : data.frames) bytes += frame.size;
    std::printf("%-30s %3d frames %dx%d: %6.2f s, %6.1f frames/s, %6.0f KiB of JPEG\n", c.name,
                FrameCount, Width, Height, seconds, FrameCount / seconds, bytes / 1024.0);
  }
  setServices(nullptr);
  std::filesystem::remove_all(folder);
  return 0;
}
