// Peak resident memory and wall time of the GIF export by the number of
// frames: 30, 300 and 1900 frames at 480 x 270 and 1900 at 800 x 600, from
// video-like frames (a camera panning over a photograph, with a little
// grain, so that every frame differs everywhere), with the default settings
// (256 colours, white background). Each case runs in a process of its own.
// Usage: gif_memory_bench [frames width height]; pin it to see two cores:
// taskset -c 0,1 gif_memory_bench
// The frames are made once and kept in /tmp/pelorin-bench-pan-WxH/.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/text.h"
#include "common/worker_threads.h"
#include "image/magick_environment.h"
#include "render/gif_export.h"
#include "render/render_frame.h"

namespace {

using Clock = std::chrono::steady_clock;

long statusKiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return 0;
}

std::string framePath(const std::string& folder, int i) {
  return format("%s/f%04d.jpg", folder.c_str(), i);
}

// Frame i looks at the photograph from a little further right and down
// than frame i - 1, with grain of its own.
bool makeFrames(const std::string& folder, int count, int width, int height) {
  std::filesystem::create_directories(folder);
  const std::string plasma = folder + "/photo.png";
  const int photoWidth = width * 2, photoHeight = height * 2;
  if (!std::filesystem::exists(plasma)) {
    // The program's policy decodes only its own formats: the tool makes the plasma.
    const std::string make = format(
        "env -u MAGICK_CONFIGURE_PATH convert -size %dx%d -seed 5 plasma:fractal -blur 0x2 '%s'",
        photoWidth, photoHeight, plasma.c_str());
    if (std::system(make.c_str()) != 0) return false;
  }
  WandPtr photo = newWand();
  if (!MagickReadImage(photo.get(), plasma.c_str())) return false;
  std::atomic<int> next{0};
  std::atomic<bool> ok{true};
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t)
    workers.emplace_back([&] {
      for (int i; (i = next++) < count;) {
        const std::string path = framePath(folder, i);
        if (std::filesystem::exists(path)) continue;
        WandPtr frame(CloneMagickWand(photo.get()));
        const double phase = i / 400.0;
        const ssize_t x = static_cast<ssize_t>((photoWidth - width) * (0.5 + 0.5 * std::sin(phase * 3)));
        const ssize_t y = static_cast<ssize_t>((photoHeight - height) * (0.5 + 0.5 * std::sin(phase * 2)));
        MagickCropImage(frame.get(), width, height, x, y);
        MagickSetImagePage(frame.get(), width, height, 0, 0);
        MagickSetImageArtifact(frame.get(), "attenuate", "0.25");
        MagickAddNoiseImage(frame.get(), GaussianNoise);
        MagickSetImageCompressionQuality(frame.get(), 90);
        const std::string temporary = path + ".part.jpg";
        if (!MagickWriteImage(frame.get(), temporary.c_str()) ||
            std::rename(temporary.c_str(), path.c_str()) != 0)
          ok = false;
      }
    });
  for (std::thread& worker : workers) worker.join();
  return ok;
}

// CPU time of the calling thread: the stages that run in display order run
// there, so it bounds the wall time however many cores there are.
double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double processCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

int runCase(int count, int width, int height) {
  char pattern[] = "/tmp/pelorin-bench-memory-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string folder = pattern;
  setenv("PELORIN_GIF_CONFIG_DIR", folder.c_str(), 1);
  startMagick();
  const std::string frames = format("/tmp/pelorin-bench-pan-%dx%d", width, height);
  if (!makeFrames(frames, count, width, height)) {
    std::fprintf(stderr, "could not make the frames\n");
    return 1;
  }
  FrameList list;
  for (int i = 0; i < count; ++i) list.append(makeFrameEntry(framePath(frames, i), 0.04f));
  OutputSettings output;
  output.width = width;
  output.height = height;
  FontFileTable fonts;
  const RenderContext context{output, fonts};
  ProgressSink sink;
  StopFlag stop{0};
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before = statusKiB("VmRSS:");
  const double serialBefore = threadCpuSeconds(), cpuBefore = processCpuSeconds();
  const auto start = Clock::now();
  const JobOutcome outcome = runGifExport(list, context, folder + "/out.gif", sink, stop);
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const double serial = threadCpuSeconds() - serialBefore;
  const double cpu = processCpuSeconds() - cpuBefore;
  const long peak = statusKiB("VmHWM:");
  std::printf("%4d frames %3dx%3d, %2d threads: %s %6.1f s wall, peak resident %5.0f MiB "
              "(%3.0f MiB before), %6.1f MiB file, CPU %6.1f s, of it %5.1f s on the job's own thread\n",
              count, width, height, workerThreadCount(),
              outcome == JobOutcome::Finished ? "done  " : "FAILED", wall, peak / 1024.0,
              before / 1024.0, std::filesystem::file_size(folder + "/out.gif") / 1048576.0, cpu, serial);
  std::fflush(stdout);
  std::filesystem::remove_all(folder);
  return outcome == JobOutcome::Finished ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4) return runCase(std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]));
  struct Case { int count, width, height; };
  int failures = 0;
  for (const Case& c : {Case{30, 480, 270}, Case{300, 480, 270}, Case{1900, 480, 270},
                        Case{1900, 800, 600}}) {
    const pid_t child = fork();
    if (child == 0) {
      const std::string count = std::to_string(c.count), width = std::to_string(c.width),
                        height = std::to_string(c.height);
      execl("/proc/self/exe", argv[0], count.c_str(), width.c_str(), height.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failures;
  }
  return failures == 0 ? 0 : 1;
}
