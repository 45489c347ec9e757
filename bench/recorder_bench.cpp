// Records a 1280 x 720 area of a moving picture at 30 frames per second for
// 5 seconds and prints what the capture kept up with. Run it under an X
// server, e.g.  xvfb-run -a -s "-screen 0 1920x1080x24" recorder_bench
// (and pinned: taskset -c 0,1 ...).
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include <xcb/xcb.h>

#include "recorder/capture_engine.h"

namespace {

// Shift is how much wider the picture is than the window: the pixmap is 1280 + 1280 = 2560 pixels
// across.
constexpr int Width = 1280, Height = 720, Shift = 1280;

// A photo-like picture twice as wide as the area: soft colour fields with
// fine grain, so that the JPEG encoder has real work.
std::vector<uint32_t> makePicture() {
  std::vector<uint32_t> pixels(static_cast<size_t>(Width + Shift) * Height);
  uint32_t noise = 12345;
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width + Shift; ++x) {
      // The fixed seed gives the same picture on every run, so results can be compared. Grain
      // comes from bits 16 to 19, since the low bits of such a generator repeat quickly; 0..15
      // less 8 gives -8..7.
      noise = noise * 1103515245u + 12345u;
      const int grain = static_cast<int>((noise >> 16) & 15) - 8;
      auto channel = [&](double phase) {
        // The waves stay within 28..228, and grain widens that to 20..235.
        const double v = 128 + 100 * std::sin(x / 97.0 + phase) * std::cos(y / 61.0 - phase);
        return static_cast<uint32_t>(std::clamp(static_cast<int>(v) + grain, 0, 255));
      };
      pixels[static_cast<size_t>(y) * (Width + Shift) + x] =
          (channel(0.0) << 16) | (channel(1.3) << 8) | channel(2.6);
    }
  return pixels;
}

// A window that shows the picture sliding by 8 pixels every 16 ms.
class MovingPicture {
public:
  // On a failed connection the constructor returns before starting the thread, and ok() reports
  // exactly that.
  MovingPicture() {
    xcb_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(xcb_)) return;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(xcb_)).data;
    window_ = xcb_generate_id(xcb_);
    // The values follow the order of the mask bits: back pixel 0, override-redirect 1. The latter
    // keeps a window manager from moving the window away from 0,0, where the captured area lies.
    const uint32_t values[] = {0, 1};
    xcb_create_window(xcb_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, Width, Height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(xcb_, window_);
    pixmap_ = xcb_generate_id(xcb_);
    xcb_create_pixmap(xcb_, screen->root_depth, pixmap_, window_, Width + Shift, Height);
    gc_ = xcb_generate_id(xcb_);
    xcb_create_gc(xcb_, gc_, window_, 0, nullptr);
    const std::vector<uint32_t> picture = makePicture();
    // Sent in strips because a core X request holds at most 65535 four-byte units, about 256 KB. A
    // strip is 2560 * 16 * 4 = 163840 bytes, and 720 rows make exactly 45 strips.
    for (int y = 0; y < Height; y += 16)
      xcb_put_image(xcb_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap_, gc_, Width + Shift, 16, 0,
                    static_cast<int16_t>(y), 0, screen->root_depth,
                    static_cast<uint32_t>((Width + Shift) * 16 * 4),
                    reinterpret_cast<const uint8_t*>(picture.data() + y * (Width + Shift)));
    sync();
    thread_ = std::thread([this] { run(); });
  }
  ~MovingPicture() {
    // The order matters: the thread uses the connection until it is joined, so disconnecting comes
    // last.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (xcb_) xcb_disconnect(xcb_);
  }
  bool ok() const { return thread_.joinable(); }

private:
  // A round trip: the server answers requests in order, so the reply means that everything sent
  // before it has been handled. The reply is malloc'ed by xcb and freed here.
  void sync() { std::free(xcb_get_input_focus_reply(xcb_, xcb_get_input_focus(xcb_), nullptr)); }
  void run() {
    int offset = 0;
    while (!stop_) {
      // Offsets run from 0 to 1272 and wrap after 160 steps, so the copied area ends at 2552 at
      // most, inside the 2560 pixel pixmap.
      offset = (offset + 8) % Shift;
      xcb_copy_area(xcb_, pixmap_, window_, gc_, static_cast<int16_t>(offset), 0, 0, 0, Width,
                    Height);
      sync();
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
  }
  xcb_connection_t* xcb_ = nullptr;
  xcb_window_t window_ = 0;
  xcb_pixmap_t pixmap_ = 0;
  xcb_gcontext_t gc_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// User plus system time of the whole process, so the thread that moves the picture is counted
// along with the capture's threads; the X server's work is not.
double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const int format = argc > 1 && std::string(argv[1]) == "png" ? 1 : 0;
  MovingPicture picture;
  if (!picture.ok()) {
    std::fprintf(stderr, "recorder_bench: needs an X server (DISPLAY)\n");
    return 1;
  }
  // Gives the window time to appear and start moving before the first grab.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  Recording recording;
  RecorderState state{0};
  CaptureStats stats;
  CaptureJob job;
  // The job holds plain pointers to these locals, so they have to live until the capture thread is
  // joined.
  job.recording = &recording;
  job.state = &state;
  job.area = {0, 0, Width, Height};
  job.framesPerSecond = 30;
  job.options.recordFileFormat = format;
  job.options.recordMousePointer = 1;
  job.stats = &stats;

  const double cpuStart = cpuSeconds();
  const auto wallStart = std::chrono::steady_clock::now();
  std::thread thread;
  if (!startCapture(job, thread)) return 1;
  // 5 seconds at 30 a second should give 150 frames; a capture that cannot
  // keep the pace gives fewer.
  std::this_thread::sleep_for(std::chrono::milliseconds(5000));
  state = Recording_Stopping;
  // Join before reading `recording` and `stats`, which the capture thread may still be using until
  // it ends.
  thread.join();
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  const double cpu = cpuSeconds() - cpuStart;

  size_t bytes = 0;
  for (const EncodedImage& frame : recording.frames) bytes += frame.size();
  std::printf("format %s, 1280x720 at 30 fps, shared memory %s, encoder threads %d\n",
              format ? "PNG" : "JPEG q90", stats.sharedMemory ? "yes" : "no",
              stats.encoderThreads);
  std::printf("frames captured: %d of 150 in 5 s (until the capture thread ended: %.2f s)\n",
              stats.frames, wall);
  std::printf("grab:   mean %.2f ms, worst %.2f ms\n", stats.grabTotal / stats.frames,
              stats.grabWorst);
  std::printf("encode: mean %.2f ms, worst %.2f ms\n", stats.encodeTotal / stats.frames,
              stats.encodeWorst);
  // CPU time is summed over threads, so the share can pass 100%: 7.5 s of CPU over 5 s of wall
  // time prints 150%.
  std::printf("CPU: %.2f s over %.2f s (%.0f%% of one processor); %.1f KB a frame\n", cpu, wall,
              100 * cpu / wall, bytes / 1024.0 / std::max<size_t>(recording.frames.size(), 1));
  return 0;
}
