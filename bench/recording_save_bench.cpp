// A minute of a 1920 x 1080 desktop recorded at 30 frames a second (1800
// frames in the recording's own stored form, JPEG at quality 90), simulated:
// windows with lines of text, one being typed into, a clock, a pointer that
// moves all the time, a window dragged and a page scrolled for a few seconds.
// Each step runs in a process of its own and prints its wall time, its peak
// resident memory and the peak space of its temporary and output files:
//   gif     the recording saved as GIF
//   mp4     the recording saved as MP4
//   import  the recording imported into the frame list
//   export  the frame list of an import exported as GIF (1920 x 1080)
// Usage: recording_save_bench [seconds] [step ...]; without steps, all four.
// Pin it to see two cores: taskset -c 0,1 recording_save_bench
// The frames are made once and kept in /tmp/pelorin-bench-desktop-*.frames.
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/text.h"
#include "common/worker_threads.h"
#include "image/magick_environment.h"
#include "project/add_images.h"
#include "project/frame_list.h"
#include "project/thumbnail.h"
#include "recorder/frame_encoding.h"
#include "recorder/recording_save.h"
#include "recorder/recording_timing.h"
#include "render/gif_export.h"
#include "render/prepare_output.h"
#include "render/render_frame.h"
#include "video/mp4_encode.h"
#include "video/mp4_frame_source.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

constexpr int Width = 1920, Height = 1080, Rate = 30;
constexpr int Taskbar = 40;

using Clock = std::chrono::steady_clock;

// ---- the simulated desktop ----------------------------------------------

uint32_t hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352d;
  x ^= x >> 15;
  x *= 0x846ca68b;
  x ^= x >> 16;
  return x;
}

struct Canvas {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(static_cast<size_t>(Width) * Height * 4);
  void put(int x, int y, uint32_t rgb) {
    if (x < 0 || y < 0 || x >= Width || y >= Height) return;
    uint8_t* p = &pixels[(static_cast<size_t>(y) * Width + x) * 4];
    p[0] = rgb & 0xff, p[1] = (rgb >> 8) & 0xff, p[2] = (rgb >> 16) & 0xff, p[3] = 0;
  }
  void fill(int x0, int y0, int w, int h, uint32_t rgb) {
    for (int y = std::max(y0, 0); y < std::min(y0 + h, Height); ++y)
      for (int x = std::max(x0, 0); x < std::min(x0 + w, Width); ++x) put(x, y, rgb);
  }
};

// One 7 x 11 glyph of made-up letters, drawn with soft edges as text is.
void glyph(Canvas& canvas, int x0, int y0, uint32_t seed, uint32_t ink, uint32_t paper) {
  const uint32_t bits = hash(seed) | 0x1001;
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 7; ++x) {
      const bool on = (bits >> ((y / 2) * 5 + x % 5)) & 1;
      const bool edge = x == 0 || x == 6 || y == 0 || y == 10;
      if (!on) continue;
      const uint32_t colour = edge ? ((ink & 0xfefefe) >> 1) + ((paper & 0xfefefe) >> 1) : ink;
      canvas.put(x0 + x, y0 + y, colour);
    }
}

// Lines of words from `first` on, from the top of the area, `scroll` pixels up.
void textLines(Canvas& canvas, int x0, int y0, int w, int h, int first, int scroll, int characters) {
  const int lineHeight = 18;
  int drawn = 0;
  for (int line = 0; line * lineHeight - scroll < h; ++line) {
    const int y = y0 + line * lineHeight - scroll % lineHeight;
    if (y < y0 || y + 11 > y0 + h) continue;
    const int number = first + line + scroll / lineHeight;
    const int length = 20 + static_cast<int>(hash(number) % 80);
    for (int c = 0; c < length && 8 + c * 8 < w; ++c) {
      if (characters >= 0 && drawn++ >= characters) return;
      if (hash(number * 131 + c) % 6 == 0) continue;  // a space between words
      glyph(canvas, x0 + 8 + c * 8, y, number * 977 + c, 0x202428, 0xffffff);
    }
  }
}

void window(Canvas& canvas, int x, int y, int w, int h, uint32_t title, int first, int scroll,
            int characters = -1) {
  canvas.fill(x - 1, y - 1, w + 2, h + 2, 0x707070);
  canvas.fill(x, y, w, 30, title);
  for (int c = 0; c < 16; ++c) glyph(canvas, x + 12 + c * 8, y + 10, first * 31 + c, 0xffffff, title);
  canvas.fill(x, y + 30, w, h - 30, 0xffffff);
  textLines(canvas, x, y + 40, w, h - 50, first, scroll, characters);
}

// A smooth wallpaper with a little grain, as photographs have.
void wallpaper(Canvas& canvas) {
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) {
      const int grain = static_cast<int>(hash(y * Width + x) % 7) - 3;
      const int r = 40 + x * 60 / Width + grain, g = 90 + y * 70 / Height + grain,
                b = 150 + (x + y) * 60 / (Width + Height) + grain;
      canvas.put(x, y, static_cast<uint32_t>(r << 16 | g << 8 | b));
    }
}

void pointer(Canvas& canvas, int x0, int y0) {
  for (int y = 0; y < 19; ++y)
    for (int x = 0; x <= y * 2 / 3 && x < 12; ++x)
      canvas.put(x0 + x, y0 + y, x == 0 || x == y * 2 / 3 || y == 18 ? 0x000000 : 0xffffff);
}

// Frame `i`: where the pointer is, which window moves, what is typed.
ScreenImage desktopFrame(int i, const Canvas& background) {
  Canvas canvas = background;
  const double t = static_cast<double>(i) / Rate;
  // Seconds 20 to 23 a window is dragged across the screen.
  const double drag = std::clamp(t - 20, 0.0, 3.0);
  const int dragX = 980 - static_cast<int>(drag * 240), dragY = 120 + static_cast<int>(drag * 60);
  window(canvas, dragX, dragY, 820, 620, 0x3060a0, 500, 0);
  // Seconds 40 to 42 the page in the browser-like window scrolls.
  const double scrolled = std::clamp(t - 40, 0.0, 2.0);
  window(canvas, 80, 60, 860, 900, 0x405060, 100, static_cast<int>(scrolled * 300));
  // An editor that is typed into, six characters a second.
  window(canvas, 300, 600, 900, 380, 0x2a7a3a, 900, 0, 40 + static_cast<int>(t * 6));
  // The taskbar and its clock.
  canvas.fill(0, Height - Taskbar, Width, Taskbar, 0x202830);
  for (int k = 0; k < 8; ++k) canvas.fill(12 + k * 48, Height - 32, 28, 24, hash(k) & 0x7f7fff);
  const int seconds = static_cast<int>(t);
  for (int c = 0; c < 5; ++c)
    glyph(canvas, Width - 70 + c * 8, Height - 26, seconds * 7 + c, 0xffffff, 0x202830);
  // The pointer moves all the time; while the window is dragged, with it.
  int px = 960 + static_cast<int>(500 * std::sin(t * 0.9)), py = 540 + static_cast<int>(300 * std::sin(t * 1.3));
  if (drag > 0 && drag < 3) px = dragX + 400, py = dragY + 12;
  pointer(canvas, px, py);
  return {Width, Height, std::move(canvas.pixels)};
}

// Frames made on every core, in order.
std::vector<EncodedImage> makeFrames(int count) {
  Canvas background;
  wallpaper(background);
  std::vector<EncodedImage> frames(static_cast<size_t>(count));
  std::atomic<int> next{0};
  std::vector<std::thread> workers;
  const int threads = std::max(1u, std::thread::hardware_concurrency());
  for (int w = 0; w < threads; ++w)
    workers.emplace_back([&] {
      for (int i; (i = next++) < count;)
        frames[static_cast<size_t>(i)] = encodeFrame(desktopFrame(i, background), RecordFormat::Jpeg, 90);
    });
  for (std::thread& worker : workers) worker.join();
  return frames;
}

std::string cachePath(int count) {
  return format("/tmp/pelorin-bench-desktop-%dx%d-%d.frames", Width, Height, count);
}

bool loadFrames(int count, std::vector<EncodedImage>& frames) {
  std::ifstream in(cachePath(count), std::ios::binary);
  if (!in) return false;
  frames.assign(static_cast<size_t>(count), {});
  for (EncodedImage& frame : frames) {
    uint64_t size = 0;
    if (!in.read(reinterpret_cast<char*>(&size), sizeof size) || size == 0 || size > (1u << 26)) return false;
    frame.resize(size);
    if (!in.read(reinterpret_cast<char*>(frame.data()), static_cast<std::streamsize>(size))) return false;
  }
  return true;
}

void storeFrames(const std::vector<EncodedImage>& frames) {
  const std::string path = cachePath(static_cast<int>(frames.size()));
  const std::string temporary = path + format(".%d", getpid());
  std::ofstream out(temporary, std::ios::binary);
  for (const EncodedImage& frame : frames) {
    const uint64_t size = frame.size();
    out.write(reinterpret_cast<const char*>(&size), sizeof size);
    out.write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(size));
  }
  out.close();
  if (out) std::rename(temporary.c_str(), path.c_str());
  else std::remove(temporary.c_str());
}

Recording desktopRecording(int seconds) {
  Recording recording;
  recording.width = Width;
  recording.height = Height;
  recording.framesPerSecond = Rate;
  const int count = seconds * Rate;
  if (!loadFrames(count, recording.frames)) {
    recording.frames = makeFrames(count);
    storeFrames(recording.frames);
  }
  return recording;
}

// ---- what is measured -----------------------------------------------------

// The space taken by the files under `folder`, in bytes.
uint64_t folderBytes(const std::string& folder) {
  uint64_t bytes = 0;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return 0;
  while (dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    const std::string path = folder + "/" + entry->d_name;
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) bytes += folderBytes(path);
    else bytes += static_cast<uint64_t>(info.st_blocks) * 512;
  }
  closedir(dir);
  return bytes;
}

long statusKiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return 0;
}

// Watches the folders' space every 50 ms while a step runs.
class SpaceWatch {
public:
  explicit SpaceWatch(std::vector<std::string> folders) : folders_(std::move(folders)) {
    thread_ = std::thread([this] {
      std::unique_lock<std::mutex> lock(mutex_);
      while (!done_) {
        uint64_t bytes = 0;
        for (const std::string& folder : folders_) bytes += folderBytes(folder);
        peak_ = std::max(peak_, bytes);
        woken_.wait_for(lock, std::chrono::milliseconds(50));
      }
    });
  }
  uint64_t stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    woken_.notify_all();
    thread_.join();
    return peak_;
  }

private:
  std::vector<std::string> folders_;
  std::mutex mutex_;
  std::condition_variable woken_;
  bool done_ = false;
  uint64_t peak_ = 0;
  std::thread thread_;
};

struct Folders {
  std::string root, temporary, output, work;
};

class QuietSink : public ProgressSink {};

class ListTarget : public ImportTarget {
public:
  explicit ListTarget(AddContext& context) : context_(context) {}
  int frameCount() override { return context_.frames.count(); }
  int addFrame(const std::string& path, float delay) override {
    return addImageFile(context_, -1, path, delay);
  }

private:
  AddContext& context_;
};

struct Project {
  FrameList frames;
  ThumbnailStore thumbnails;
  AddContext context{frames, thumbnails};
};

bool importRecording(const Recording& recording, const Folders& folders, Project& project) {
  ListTarget target(project.context);
  QuietSink sink;
  StopFlag stop{0};
  return runRecordingImport(recording, 0, folders.work, 1700000000, target, sink, stop) ==
         JobOutcome::Finished;
}

bool runStep(const std::string& step, const Recording& recording, const Folders& folders,
             Project& project) {
  QuietSink sink;
  StopFlag stop{0};
  if (step == "gif")
    return runRecordingGif(recording, RecordingGifChoices{}, folders.output + "/r.gif", sink,
                           stop) == JobOutcome::Finished;
  if (step == "mp4") {
    EncodedImageSource source(recording.frames, recordedFrameDelays(recording), 0);
    Mp4EncodeRequest request;
    request.frames = &source;
    request.width = recording.width;
    request.height = recording.height;
    request.outputPath = folders.output + "/r.mp4";
    request.stop = &stop;
    request.progress = &sink;
    return runMp4Encode(request).outcome == JobOutcome::Finished;
  }
  if (step == "import") return importRecording(recording, folders, project);
  if (step == "export") {
    OutputSettings output;
    output.sizeFromFirstFrame = true;
    if (prepareOutput(output, project.frames) != PrepareResult::Ready) return false;
    FontFileTable fonts;
    const RenderContext context{output, fonts};
    return runGifExport(project.frames, context, folders.output + "/list.gif", sink, stop) ==
           JobOutcome::Finished;
  }
  std::fprintf(stderr, "unknown step %s\n", step.c_str());
  return false;
}

std::string makeFolder(const std::string& path) {
  mkdir(path.c_str(), 0700);
  return path;
}

// One step in this process: the recording (and for the export the frame
// list) is made first; the peak is counted from the step's start.
int runOne(int seconds, const std::string& step) {
  char pattern[] = "/tmp/pelorin-bench-save-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  Folders folders{pattern, makeFolder(std::string(pattern) + "/magick"),
                  makeFolder(std::string(pattern) + "/out"), makeFolder(std::string(pattern) + "/work")};
  setenv("PELORIN_GIF_CONFIG_DIR", folders.root.c_str(), 1);
  setenv("MAGICK_TEMPORARY_PATH", folders.temporary.c_str(), 1);
  startMagick();
  av_log_set_level(AV_LOG_QUIET);
  const Recording recording = desktopRecording(seconds);
  Project project;
  if (step == "export" && !importRecording(recording, folders, project)) return 1;
  size_t held = 0;
  for (const EncodedImage& frame : recording.frames) held += frame.size();
  const uint64_t spaceBefore = folderBytes(folders.root);
  // The peak from here on: the recording's own frames are in it, as they
  // are in the program while it saves them.
  std::ofstream("/proc/self/clear_refs") << "5";
  const long residentBefore = statusKiB("VmRSS:");
  SpaceWatch space({folders.root});
  const auto start = Clock::now();
  const bool finished = runStep(step, recording, folders, project);
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const uint64_t peakSpace = space.stop();
  const long peakKiB = statusKiB("VmHWM:");
  uint64_t outputBytes = folderBytes(folders.output);
  std::printf("%-6s %4zu frames %dx%d, %2d threads: %s %7.1f s wall, peak resident %6.0f MiB "
              "(%.0f MiB before, recording %.0f MiB), peak files %7.0f MiB (output %.0f MiB)\n",
              step.c_str(), recording.frames.size(), Width, Height, workerThreadCount(),
              finished ? "done   " : "FAILED ", wall, peakKiB / 1024.0, residentBefore / 1024.0,
              held / 1048576.0, (peakSpace > spaceBefore ? peakSpace - spaceBefore : 0) / 1048576.0,
              outputBytes / 1048576.0);
  std::fflush(stdout);
  std::system(format("rm -rf '%s'", folders.root.c_str()).c_str());
  return finished ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 60;
  std::vector<std::string> steps;
  for (int i = 1; i < argc; ++i) {
    if (std::isdigit(static_cast<unsigned char>(argv[i][0]))) seconds = std::atoi(argv[i]);
    else steps.push_back(argv[i]);
  }
  if (steps.size() == 1) return runOne(seconds, steps[0]);
  if (steps.empty()) steps = {"gif", "mp4", "import", "export"};
  // Each step in a fresh process, so that no step's peak is another's.
  int failures = 0;
  for (const std::string& step : steps) {
    const pid_t child = fork();
    if (child == 0) {
      const std::string count = std::to_string(seconds);
      execl("/proc/self/exe", argv[0], count.c_str(), step.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failures;
  }
  return failures == 0 ? 0 : 1;
}
