// Size, SSIM against the source frames and wall time of the same frame list
// written as a GIF (default settings), an animated WebP (default quality) and
// an APNG, on the two frame sets of the comparison benchmark: a handheld
// camera over a detailed scene and a fixed camera. Frames are made with the
// ffmpeg command line; each output is decoded back to PNG frames for SSIM.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/text.h"
#include "image/magick_environment.h"
#include "render/gif_export.h"
#include "render/render_frame.h"
#include "video/animation_export.h"

namespace {

struct FrameSet {
  const char* name;
  int frames, width, height;
  const char* source;
};

const FrameSet Sets[] = {
    {"100 x 640 x 360 handheld", 100, 640, 360,
     "mandelbrot=size=960x540:rate=10:maxiter=160,"
     "crop=640:360:x='160+90*sin(1.9*t)+25*sin(13*t)':y='90+50*cos(1.3*t)+15*sin(17*t)',"
     "noise=alls=10:allf=t+u"},
    {"300 x 480 x 270 fixed", 300, 480, 270,
     "testsrc2=size=480x270:rate=10,gblur=sigma=0.7,noise=alls=6:allf=t+u"},
};

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string makeFolder() {
  char pattern[] = "/tmp/pelorin-bench-XXXXXX";
  if (!mkdtemp(pattern)) std::exit(1);
  return pattern;
}

// The decoded output's SSIM against the sources ("All:" of ffmpeg's filter).
double ssim(const std::string& decoded, const std::string& sources) {
  const std::string command = format(
      "ffmpeg -hide_banner -i '%s/%%04d.png' -i '%s/%%04d.png' -lavfi "
      "'[0:v]format=rgb24[a];[1:v]format=rgb24[b];[a][b]ssim' -f null - 2>&1 | "
      "sed -n 's/.*All:\\([0-9.]*\\).*/\\1/p'",
      decoded.c_str(), sources.c_str());
  FILE* pipe = popen(command.c_str(), "r");
  double value = -1;
  if (pipe) {
    if (std::fscanf(pipe, "%lf", &value) != 1) value = -1;
    pclose(pipe);
  }
  return value;
}

// Every frame of the output as 0001.png ...: the image library for GIF and
// WebP (coalesced onto the canvas), FFmpeg for APNG.
bool decode(const std::string& file, bool apng, const std::string& folder) {
  std::filesystem::create_directories(folder);
  if (apng)
    return run(format("ffmpeg -v error -y -f apng -i '%s' -start_number 1 '%s/%%04d.png'",
                      file.c_str(), folder.c_str()));
  return run(format("env -u MAGICK_CONFIGURE_PATH convert '%s' -coalesce -scene 1 '%s/%%04d.png'",
                    file.c_str(), folder.c_str()));
}

void benchSet(const FrameSet& set, const std::string& work) {
  const std::string sources = work + "/sources";
  std::filesystem::create_directories(sources);
  if (!run(format("ffmpeg -hide_banner -loglevel error -y -f lavfi -i \"%s\" -frames:v %d "
                  "-pix_fmt rgb24 '%s/%%04d.png'",
                  set.source, set.frames, sources.c_str())))
    std::exit(1);
  FrameList frames;
  for (int i = 1; i <= set.frames; ++i)
    frames.append(makeFrameEntry(format("%s/%04d.png", sources.c_str(), i), 0.1f));
  OutputSettings output;
  output.width = set.width;
  output.height = set.height;
  FontFileTable fonts;
  const RenderContext context{output, fonts};
  std::printf("%s\n", set.name);
  for (int kind = 0; kind < 3; ++kind) {
    const char* names[] = {"GIF", "WebP q75", "APNG"};
    const char* files[] = {"/out.gif", "/out.webp", "/out.png"};
    const std::string file = work + files[kind];
    ProgressSink sink;
    StopFlag stop{0};
    const auto start = std::chrono::steady_clock::now();
    JobOutcome outcome;
    if (kind == 0) {
      outcome = runGifExport(frames, context, file, sink, stop);
    } else {
      AnimationSettings settings;
      settings.format = kind == 1 ? AnimationFormat::WebP : AnimationFormat::Apng;
      outcome = runAnimationExport(frames, context, settings, file, sink, stop);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (outcome != JobOutcome::Finished) {
      std::printf("  %-9s failed\n", names[kind]);
      continue;
    }
    const std::string decoded = work + "/decoded" + std::to_string(kind);
    const double quality = decode(file, kind == 2, decoded) ? ssim(decoded, sources) : -1;
    std::printf("  %-9s %10.2f MB  SSIM %.4f  %6.2f s\n", names[kind],
                static_cast<double>(std::filesystem::file_size(file)) / 1e6, quality, seconds);
  }
}

}  // namespace

int main() {
  // The program's own configuration (its image policy) in a folder of the run.
  const std::string config = makeFolder();
  setenv("PELORIN_GIF_CONFIG_DIR", config.c_str(), 1);
  startMagick();
  for (const FrameSet& set : Sets) {
    const std::string work = makeFolder();
    benchSet(set, work);
    std::filesystem::remove_all(work);
  }
  std::filesystem::remove_all(config);
  return 0;
}
