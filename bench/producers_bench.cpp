// Speed of the frame producers: adding photographs (type check, thumbnail),
// expanding an animated GIF, and importing a 640 x 360 H.264 video.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "common/text.h"
#include "image/magick_environment.h"
#include "import/gif_import.h"
#include "import/video_import.h"
#include "platform/app_paths.h"
#include "project/add_images.h"

namespace {
using Clock = std::chrono::steady_clock;

std::string makeFolder() {
  // mkdtemp writes the chosen name over the X's in place, so the pattern has to be a writable
  // array and not a pointer to a literal.
  char pattern[] = "/tmp/pelorin-bench-XXXXXX";
  if (!mkdtemp(pattern)) std::exit(1);
  return pattern;
}

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// True only when the shell reports exit status 0. The command's output is thrown away, so a failed
// fixture shows only through the caller's message.
bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// `context` is built from the two members above it, so they must stay declared before it.
struct Project {
  FrameList frames;
  ThumbnailStore thumbnails;
  AddContext context{frames, thumbnails};
};
}  // namespace

int main() {
  startMagick();
  const std::string folder = makeFolder();
  appPaths().workFolder = folder;
  const std::string photo = folder + "/photo.jpg";
  const std::string gif = folder + "/anim.gif";
  const std::string video = folder + "/clip.mp4";
  // The || chain stops at the first fixture that fails. One picture plus 99 duplicates makes a GIF
  // of 100 frames, and 10 s at 25 frames/s makes a video of 250.
  if (!run("env -u MAGICK_CONFIGURE_PATH convert -size 1920x1080 plasma:fractal '" + photo + "'") ||
      !run("env -u MAGICK_CONFIGURE_PATH convert -size 320x240 plasma:fractal -duplicate 99 -set delay 4 '" + gif + "'") ||
      !run("ffmpeg -nostdin -y -f lavfi -i testsrc=size=640x360:rate=25:duration=10 -c:v libx264 "
           "-pix_fmt yuv420p '" + video + "'")) {
    std::fprintf(stderr, "could not make the fixtures\n");
    return 1;
  }

  Project images;
  Clock::time_point start = Clock::now();
  for (int i = 0; i < 50; ++i) addImageFile(images.context, -1, photo, 0.2f);
  double addSeconds = secondsSince(start);
  std::printf("add 1920x1080 JPEG: %d frames in %.2f s, %.1f ms each\n", images.frames.count(),
              addSeconds, addSeconds * 1000 / images.frames.count());

  Project expanded;
  start = Clock::now();
  GifImportResult result = importGifFrames(expanded.context, -1, gif);
  double gifSeconds = secondsSince(start);
  // A GIF that adds no frames is divided by 1 instead of 0.
  std::printf("GIF import 320x240: %d frames in %.2f s, %.1f ms each\n", result.added, gifSeconds,
              gifSeconds * 1000 / std::max(result.added, 1));

  Project imported;
  VideoImportState state;
  // The probe has to come first: the width and height handed to prepareImportRun below are read
  // from the state it fills.
  if (!probeVideo(state, video)) return 1;
  updateImportEstimate(state, "", "", 0);
  prepareImportRun(state, state.videoWidth, state.videoHeight, 0);
  ImportTarget target;
  // Both callbacks capture `imported` by reference, so it has to outlive the extraction.
  target.frameCount = [&] { return imported.frames.count(); };
  target.addFrame = [&](const std::string& path, float delay) {
    return addImageFile(imported.context, -1, path, delay);
  };
  ProgressSink quiet;
  // The clock starts after the probe and the preparation, so the rate covers extracting the frames
  // and adding them with addImageFile.
  start = Clock::now();
  state.running = true;
  extractVideoFrames(state, target, quiet);
  double videoSeconds = secondsSince(start);
  std::printf("video import 640x360 H.264: %d frames in %.2f s, %.1f frames/s\n",
              imported.frames.count(), videoSeconds, imported.frames.count() / videoSeconds);
  run("rm -rf '" + folder + "'");
  return 0;
}
