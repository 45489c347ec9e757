// How long a stop takes to end a GIF export of 40 photographs of 4000 x 3000
// at the first image's size, asked for in the middle of each stage. Prints,
// per stage, the seconds from the stop to the end of the job. A folder of
// JPEG photographs may be given as the first argument; otherwise they are made.
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/text.h"
#include "image/magick_environment.h"
#include "render/gif_export.h"
#include "render/render_frame.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int PhotoCount = 40;

std::string makeFolder() {
  char pattern[] = "/tmp/pelorin-bench-XXXXXX";
  if (!mkdtemp(pattern)) std::exit(1);
  return pattern;
}

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Four fractal landscapes, each shifted and tinted ten ways, so that no two
// frames are alike. Made by the image library's own tool, outside the
// program's policy.
std::vector<std::string> makePhotos(const std::string& folder) {
  std::vector<std::string> photos;
  for (int base = 0; base < 4; ++base) {
    const std::string plasma = format("%s/base%d.miff", folder.c_str(), base);
    if (!run(format("env -u MAGICK_CONFIGURE_PATH convert -seed %d -size 4000x3000 plasma:fractal '%s'",
                    base, plasma.c_str())))
      return {};
    for (int i = base; i < PhotoCount; i += 4) {
      const std::string photo = format("%s/photo%02d.jpg", folder.c_str(), i);
      if (!run(format("env -u MAGICK_CONFIGURE_PATH convert '%s' -roll +%d+%d -modulate 100,%d,%d "
                      "-quality 90 '%s'",
                      plasma.c_str(), i * 37, i * 23, 90 + i, 95 + i, photo.c_str())))
        return {};
    }
  }
  for (int i = 0; i < PhotoCount; ++i) photos.push_back(format("%s/photo%02d.jpg", folder.c_str(), i));
  return photos;
}

std::vector<std::string> photosIn(const std::string& folder) {
  std::vector<std::string> photos;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".jpg") photos.push_back(entry.path().string());
  std::sort(photos.begin(), photos.end());
  if (photos.size() > PhotoCount) photos.resize(PhotoCount);
  return photos;
}

// Asks for the stop a moment after the given text first shows, from another
// thread, as the progress window's button does.
class StopAtText : public ProgressSink {
public:
  StopAtText(StopFlag& stop, std::string prefix, double after)
      : stop_(stop), prefix_(std::move(prefix)), after_(after), asker_([this] { ask(); }) {}
  ~StopAtText() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ended_ = true;
    }
    changed_.notify_all();
    asker_.join();
  }
  void setText(const std::string& text) override {
    if (text.rfind(prefix_, 0) != 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!seen_) seen_ = true, changed_.notify_all();
  }
  Clock::time_point stoppedAt() const { return stoppedAt_; }
  bool stopped() const { return stopped_.load(); }

private:
  void ask() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return seen_ || ended_; });
    if (ended_) return;
    changed_.wait_for(lock, std::chrono::duration<double>(after_), [&] { return ended_; });
    if (ended_) return;
    stoppedAt_ = Clock::now();
    stop_.store(1);
    stopped_.store(true);
  }

  StopFlag& stop_;
  const std::string prefix_;
  const double after_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool seen_ = false, ended_ = false;
  std::atomic<bool> stopped_{false};
  Clock::time_point stoppedAt_;
  std::thread asker_;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = makeFolder();
  setenv("PELORIN_GIF_CONFIG_DIR", folder.c_str(), 1);
  startMagick();
  const std::vector<std::string> photos = argc > 1 ? photosIn(argv[1]) : makePhotos(folder);
  if (photos.size() < 2) {
    std::fprintf(stderr, "no photographs\n");
    return 1;
  }
  FrameList frames;
  for (const std::string& photo : photos) frames.append(makeFrameEntry(photo, 0.1f));
  OutputSettings output;
  output.width = 4000;
  output.height = 3000;
  FontFileTable fonts;
  const RenderContext context{output, fonts};
  struct Stage { const char* name; const char* text; double after; };
  for (const Stage& stage : {Stage{"loading", "加载图片: 20", 0.0}, Stage{"processing", "处理图片:  5 ", 0.0},
                             Stage{"optimising (at once)", "优化图片...", 0.0},
                             Stage{"optimising (2 s in)", "优化图片...", 2.0}}) {
    StopFlag stop{0};
    const std::string target = folder + "/stop.gif";
    std::filesystem::remove(target);
    Clock::time_point end;
    bool stopped = false;
    Clock::time_point stoppedAt;
    JobOutcome outcome;
    {
      StopAtText sink(stop, stage.text, stage.after);
      outcome = runGifExport(frames, context, target, sink, stop);
      end = Clock::now();
      stopped = sink.stopped();
      stoppedAt = sink.stoppedAt();
    }
    if (!stopped) {
      std::printf("%-22s the export ended (%s) before the stop\n", stage.name,
                  outcome == JobOutcome::Finished ? "finished" : "stopped");
      continue;
    }
    std::printf("%-22s %zu frames 4000x3000: stop to end %.2f s%s\n", stage.name, photos.size(),
                std::chrono::duration<double>(end - stoppedAt).count(),
                std::filesystem::exists(target) ? " (a file was left)" : "");
  }
  std::filesystem::remove_all(folder);
  return 0;
}
