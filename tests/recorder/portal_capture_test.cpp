// Recording on a Wayland desktop through the desktop portal: a headless
// sway with PipeWire, the portal and a native Wayland window is started
// under a session bus of its own (as an unprivileged user: sway will not run
// as root), and this test program is run again inside it for the recording.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "recorder/capture_engine.h"
#include "recorder/frame_encoding.h"
#include "recorder/portal_grabber.h"
#include "render/wand.h"
#include "support/run_program.h"

namespace {

// Where the colour window draws the frame pattern, in its own pixels; the
// window fills the headless output from its top-left corner.
const GrabArea WindowArea{37, 23, 320, 200};
const char* const WindowPlacement = "37 23 320 200 300";
const std::set<uint32_t> WindowColours = {0xd02020, 0x2040e0, 0xe0c020, 0x20a0a0};
const char* const InsideStack = "PELORIN_WAYLAND_STACK";

bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string rest = path ? path : "";
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    const std::string folder = rest.substr(0, colon);
    if (access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
  }
  return false;
}

std::string missingPart() {
  for (const char* program : {"sway", "swaymsg", "pipewire", "wireplumber", "dbus-run-session", "busctl"})
    if (!onPath(program)) return program;
  for (const char* program : {"/usr/libexec/xdg-desktop-portal", "/usr/libexec/xdg-desktop-portal-wlr"})
    if (access(program, X_OK) != 0) return program;
  return {};
}

// Every pixel of a decoded frame, as 0xRRGGBB; empty when it does not decode.
std::vector<uint32_t> framePixels(const EncodedImage& bytes, int& width, int& height) {
  WandPtr wand = newWand();
  if (bytes.empty() || MagickReadImageBlob(wand.get(), bytes.data(), bytes.size()) == MagickFalse)
    return {};
  width = static_cast<int>(MagickGetImageWidth(wand.get()));
  height = static_cast<int>(MagickGetImageHeight(wand.get()));
  std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
  MagickExportImagePixels(wand.get(), 0, 0, width, height, "RGB", CharPixel, rgb.data());
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = (uint32_t{rgb[i * 3]} << 16) | (uint32_t{rgb[i * 3 + 1]} << 8) | rgb[i * 3 + 2];
  return pixels;
}

}  // namespace

// Runs inside the started desktop only.
TEST(PortalCaptureInside, RecordsTheMarkedAreaOfANativeWindow) {
  if (!std::getenv(InsideStack)) GTEST_SKIP() << "run by PortalCapture inside its Wayland desktop";
  ASSERT_TRUE(portalScreenCastAvailable());
  ASSERT_EQ(captureSourceForDesktop(), CaptureSource::DesktopPortal);

  Recording recording;
  RecorderState state{Recording_Active};
  CaptureStats stats;
  std::string fallback;
  CaptureJob job;
  job.recording = &recording;
  job.state = &state;
  job.area = {0, 0, WindowArea.width, WindowArea.height};  // the place is found on the stream
  job.framesPerSecond = 10;
  job.options.recordFileFormat = 1;  // PNG: the colours come back exact
  job.source = CaptureSource::DesktopPortal;
  job.stats = &stats;
  job.portalFallback = [&](const std::string& why) { fallback = why; };
  // Two seconds from the first frame (the portal session starts first).
  std::mutex mutex;
  std::condition_variable firstFrame;
  bool started = false;
  job.frameCaptured = [&](int frames) {
    if (frames != 1) return;
    std::lock_guard lock(mutex);
    started = true;
    firstFrame.notify_all();
  };
  std::thread stopper([&] {
    std::unique_lock lock(mutex);
    if (firstFrame.wait_for(lock, std::chrono::seconds(20), [&] { return started; }))
      std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    state.store(Recording_Stopping);
  });
  captureLoop(job);
  stopper.join();

  ASSERT_TRUE(stats.throughPortal) << "the portal was not used: " << fallback;
  EXPECT_EQ(stats.streamArea.x, WindowArea.x);
  EXPECT_EQ(stats.streamArea.y, WindowArea.y);
  EXPECT_EQ(stats.streamArea.width, WindowArea.width);
  EXPECT_EQ(stats.streamArea.height, WindowArea.height);
  const int frames = static_cast<int>(recording.frames.size());
  EXPECT_GE(frames, 18);
  EXPECT_LE(frames, 22);
  std::set<uint32_t> seen;
  for (int i = 0; i < frames; ++i) {
    int width = 0, height = 0;
    const std::vector<uint32_t> pixels = framePixels(recording.frames[static_cast<size_t>(i)], width, height);
    ASSERT_EQ(width, WindowArea.width) << "frame " << i;
    ASSERT_EQ(height, WindowArea.height) << "frame " << i;
    // One of the window's colours, over the whole area to its edges: no
    // black, no frame pattern, no grey from outside the area.
    const uint32_t first = pixels.front();
    EXPECT_TRUE(WindowColours.count(first)) << "frame " << i << std::hex << " colour " << first;
    size_t others = 0;
    for (uint32_t pixel : pixels) others += pixel != first;
    EXPECT_EQ(others, 0u) << "frame " << i;
    seen.insert(first);
  }
  EXPECT_GE(seen.size(), 3u);  // the colour changes every 0.3 s
  std::printf("portal recording: %d frames, area at %d,%d, %zu colours, restore token %s\n", frames,
              stats.streamArea.x, stats.streamArea.y, seen.size(),
              loadPortalRestoreToken().empty() ? "none" : "kept");
}

TEST(PortalCapture, RecordsANativeWaylandWindowThroughThePortal) {
  if (std::getenv(InsideStack)) GTEST_SKIP() << "already inside the desktop";
  const std::string missing = missingPart();
  if (!missing.empty()) GTEST_SKIP() << "the Wayland desktop cannot start: no " << missing;
  UnprivilegedFolder folder(std::filesystem::read_symlink("/proc/self/exe").string());
  const std::string desktop = folder.makeFolder("desktop", 0700);
  const std::string settings = folder.makeFolder("settings", 0700);
  ProgramPlace place;
  place.captureFolder = folder.path();
  place.configFolder = settings;
  place.unprivileged = true;
  place.environment = {std::string(InsideStack) + "=1",
                       std::string("PELORIN_PORTAL_SHIM=") + PELORIN_PORTAL_SHIM_PATH};
  const ProgramRun run = runProgram(
      {PELORIN_WAYLAND_STACK_SCRIPT, desktop, PELORIN_WAYLAND_WINDOW_PATH,
       WindowPlacement, "--", folder.program(), "--gtest_filter=PortalCaptureInside.*"},
      place);
  if (run.status == 77) GTEST_SKIP() << "the Wayland desktop did not start:\n" << run.output;
  ASSERT_NE(run.status, CannotDropPrivilegesStatus);
  EXPECT_EQ(run.status, 0) << run.output << run.errors;
  EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("SKIPPED"), std::string::npos) << run.output;
  const size_t figures = run.output.find("portal recording");
  if (figures != std::string::npos) std::printf("%s", run.output.substr(figures).c_str());
}
