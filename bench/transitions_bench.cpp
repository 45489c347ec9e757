// Speed of "加 3 帧" on three 12-megapixel photographs (every row selected):
// nine in-between frames blended, written to the WorkFolder and added with
// their thumbnails. Prints the wall time of the whole command.
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "image/magick_environment.h"
#include "platform/app_paths.h"
#include "project/add_images.h"
#include "project/transitions.h"

namespace {
double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

using Clock = std::chrono::steady_clock;

std::string makeFolder() {
  char pattern[] = "/tmp/pelorin-bench-XXXXXX";
  if (!mkdtemp(pattern)) std::exit(1);
  return pattern;
}

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }
}  // namespace

int main() {
  startMagick();
  const std::string folder = makeFolder();
  appPaths().workFolder = folder;
  FrameList frames;
  ThumbnailStore thumbnails;
  AddContext context{frames, thumbnails};
  for (int i = 0; i < 3; ++i) {
    const std::string photo = folder + "/photo" + std::to_string(i) + ".jpg";
    // Photo-like: a fractal landscape with grain, 4000 x 3000.
    // Made by the image library's own tool, outside the program's policy.
    if (!run("env -u MAGICK_CONFIGURE_PATH convert -seed " + std::to_string(7 + i) + " -size 4000x3000 plasma:fractal "
             "-attenuate 0.2 +noise Gaussian -quality 90 '" + photo + "'")) {
      std::fprintf(stderr, "could not make the photographs\n");
      return 1;
    }
    addImageFile(context, -1, photo, 0.2f);
  }
  const double cpuBefore = cpuSeconds();
  const Clock::time_point start = Clock::now();
  const bool done = addTransitions(context, 3, {0, 1, 2}, "white");
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = cpuSeconds() - cpuBefore;
  std::printf("transitions: %d in-between frames of 4000x3000 in %.2f s (%s), %d frames in the list, CPU %.1f s\n",
              frames.count() - 3, seconds, done ? "done" : "failed", frames.count(), cpu);
  run("rm -rf '" + folder + "'");
  return done ? 0 : 1;
}
