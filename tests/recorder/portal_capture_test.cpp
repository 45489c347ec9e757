// Recording on a Wayland desktop through the desktop portal: a headless
// sway with PipeWire, the portal and a native Wayland window is started
// under a session bus of its own (as an unprivileged user: sway will not run
// as root), and this test program is run again inside it for the recording.
#include <gtest/gtest.h>

#include "support/image_fixtures.h"
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "image/wand.h"
#include "recorder/capture_engine.h"
#include "recorder/frame_encoding.h"
#include "recorder/portal_grabber.h"
#include "support/run_program.h"
#include "support/temp_environment.h"

namespace {

// Where the colour window draws the frame pattern, in its own pixels; the
// window fills the headless output from its top-left corner.
const GrabArea WindowArea{37, 23, 320, 200};
// The area moves by this much on SIGUSR1.
const GrabArea WindowMove{200, 150, 0, 0};
const char* const WindowPlacement = "37 23 320 200 300 200 150";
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

struct PortalRun {
  Recording recording;
  CaptureStats stats;
  std::string fallback;  // why the portal was not used
};

// Records the area's size through the portal for two seconds from the
// first frame (the portal session starts first), as the recorder does at 10
// frames a second; `frameCaptured` sees each frame's count.
// Records for 2 s after the first frame, and on while `goOn` says so (up to
// 15 s more), for a test waiting on something a loaded machine makes late.
void recordThroughPortal(PortalRun& run, const std::function<void(int)>& frameCaptured = {},
                         const std::function<void(bool)>& framePaused = {},
                         const std::function<bool()>& goOn = {}) {
  RecorderState state{Recording_Active};
  CaptureJob job;
  job.recording = &run.recording;
  job.state = &state;
  job.area = {0, 0, WindowArea.width, WindowArea.height};  // the place is found on the stream
  job.framesPerSecond = 10;
  job.options.recordFileFormat = 1;  // PNG: the colours come back exact
  job.source = CaptureSource::DesktopPortal;
  job.stats = &run.stats;
  job.portalFallback = [&](const std::string& why) { run.fallback = why; };
  job.framePaused = framePaused;
  std::mutex mutex;
  std::condition_variable firstFrame;
  bool started = false;
  job.frameCaptured = [&](int frames) {
    if (frameCaptured) frameCaptured(frames);
    if (frames != 1) return;
    std::lock_guard lock(mutex);
    started = true;
    firstFrame.notify_all();
  };
  std::thread stopper([&] {
    std::unique_lock lock(mutex);
    if (firstFrame.wait_for(lock, std::chrono::seconds(20), [&] { return started; })) {
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(2000));
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
      while (goOn && goOn() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    state.store(Recording_Stopping);
  });
  captureLoop(job);
  stopper.join();
}

// About 20 frames at the area's size, each wholly one of the window's
// colours (no black, no frame pattern, no grey from outside the area).
void expectWindowColours(const Recording& recording, std::set<uint32_t>& seen) {
  const int frames = static_cast<int>(recording.frames.size());
  EXPECT_GE(frames, 18);
  EXPECT_LE(frames, 22);
  for (int i = 0; i < frames; ++i) {
    int width = 0, height = 0;
    const std::vector<uint32_t> pixels = decodedRgbPixels(recording.frames[static_cast<size_t>(i)], width, height);
    ASSERT_EQ(width, WindowArea.width) << "frame " << i;
    ASSERT_EQ(height, WindowArea.height) << "frame " << i;
    const uint32_t first = pixels.front();
    EXPECT_TRUE(WindowColours.count(first)) << "frame " << i << std::hex << " colour " << first;
    size_t others = 0;
    for (uint32_t pixel : pixels) others += pixel != first;
    EXPECT_EQ(others, 0u) << "frame " << i;
    seen.insert(first);
  }
}

void expectArea(const GrabArea& found, int x, int y) {
  EXPECT_EQ(found.x, x);
  EXPECT_EQ(found.y, y);
  EXPECT_EQ(found.width, WindowArea.width);
  EXPECT_EQ(found.height, WindowArea.height);
}

}  // namespace

// These run inside the started desktop only, in this order (the second
// moves the window's area).
TEST(PortalCaptureInside, RecordsTheMarkedAreaOfANativeWindow) {
  if (!std::getenv(InsideStack)) GTEST_SKIP() << "run by PortalCapture inside its Wayland desktop";
  ASSERT_TRUE(portalScreenCastAvailable());
  ASSERT_EQ(captureSourceForDesktop(), CaptureSource::DesktopPortal);
  PortalRun run;
  recordThroughPortal(run);
  ASSERT_TRUE(run.stats.throughPortal) << "the portal was not used: " << run.fallback;
  expectArea(run.stats.streamArea, WindowArea.x, WindowArea.y);
  std::set<uint32_t> seen;
  expectWindowColours(run.recording, seen);
  EXPECT_GE(seen.size(), 3u);  // the colour changes every 0.3 s
  const std::string token = loadPortalRestoreToken();
  EXPECT_FALSE(token.empty()) << "the wlroots portal hands out restore tokens";
  std::printf("portal recording: %zu frames, area at %d,%d, %zu colours, restore token %s, "
              "grab %.2f ms on average, %.2f ms at worst\n",
              run.recording.frames.size(), run.stats.streamArea.x, run.stats.streamArea.y, seen.size(),
              token.empty() ? "none" : "kept", run.stats.grabTotal / std::max(run.stats.frames, 1),
              run.stats.grabWorst);
}

TEST(PortalCaptureInside, FollowsTheFrameWhenTheWindowMoves) {
  if (!std::getenv(InsideStack)) GTEST_SKIP() << "run by PortalCapture inside its Wayland desktop";
  const char* windowPid = std::getenv("PELORIN_TEST_WINDOW_PID");
  ASSERT_TRUE(windowPid);
  PortalRun run;
  recordThroughPortal(run, [&](int frames) {
    if (frames == 5) kill(static_cast<pid_t>(std::atoi(windowPid)), SIGUSR1);
  });
  ASSERT_TRUE(run.stats.throughPortal) << "the portal was not used: " << run.fallback;
  expectArea(run.stats.streamArea, WindowArea.x + WindowMove.x, WindowArea.y + WindowMove.y);
  std::set<uint32_t> seen;
  expectWindowColours(run.recording, seen);
  std::printf("moved: area found again at %d,%d\n", run.stats.streamArea.x, run.stats.streamArea.y);
}

// The frame hidden for a while: the recording waits for it, leaves the
// time out, and goes on once it is back; no frame of it is anything but
// the window's colours.
TEST(PortalCaptureInside, WaitsWhileTheFrameIsMissing) {
  if (!std::getenv(InsideStack)) GTEST_SKIP() << "run by PortalCapture inside its Wayland desktop";
  const char* windowPid = std::getenv("PELORIN_TEST_WINDOW_PID");
  ASSERT_TRUE(windowPid);
  const pid_t window = static_cast<pid_t>(std::atoi(windowPid));
  PortalRun run;
  std::vector<bool> pauses;
  std::chrono::steady_clock::time_point resumed;
  std::mutex mutex;
  std::thread shower;
  recordThroughPortal(
      run,
      [&](int frames) {
        if (frames != 3) return;
        kill(window, SIGUSR2);  // the frame disappears
        shower = std::thread([window] {
          std::this_thread::sleep_for(std::chrono::milliseconds(1500));
          kill(window, SIGUSR2);  // and comes back
        });
      },
      [&](bool paused) {
        std::lock_guard lock(mutex);
        pauses.push_back(paused);
        if (!paused) resumed = std::chrono::steady_clock::now();
      },
      // A few frames after the frame is back, however late that comes.
      [&] {
        std::lock_guard lock(mutex);
        return pauses.size() < 2 ||
               std::chrono::steady_clock::now() - resumed < std::chrono::milliseconds(500);
      });
  if (shower.joinable()) shower.join();
  ASSERT_TRUE(run.stats.throughPortal) << "the portal was not used: " << run.fallback;
  EXPECT_EQ(pauses, (std::vector<bool>{true, false}));
  EXPECT_EQ(run.stats.pauses, 1);
  const size_t frames = run.recording.frames.size();
  EXPECT_GE(frames, 5u);
  EXPECT_LE(frames, 18u);  // a second or so of two was not recorded
  for (size_t i = 0; i < frames; ++i) {
    int width = 0, height = 0;
    const std::vector<uint32_t> pixels = decodedRgbPixels(run.recording.frames[i], width, height);
    ASSERT_EQ(width, WindowArea.width) << "frame " << i;
    EXPECT_TRUE(WindowColours.count(pixels.front())) << "frame " << i << std::hex << " colour " << pixels.front();
    // The time waited is left out: no gap near the 1.5 s the frame was
    // hidden (frames come about 100 ms apart, slower on a loaded machine).
    if (i > 0) {
      EXPECT_LT(run.recording.captureMs[i] - run.recording.captureMs[i - 1], 1000.0) << "frame " << i;
    }
  }
  std::printf("hidden frame: %zu frames, %zu pause notices\n", frames, pauses.size());
}

// A frame that is not on the shared screen (partly off it, on another
// monitor) is searched for, then waited for with the recorder saying so:
// the X11 screen, black on this desktop, is not read instead.
TEST(PortalCaptureInside, FrameNotOnTheSharedScreenIsWaitedFor) {
  if (!std::getenv(InsideStack)) GTEST_SKIP() << "run by PortalCapture inside its Wayland desktop";
  RecorderState state{Recording_Active};
  Recording recording;
  CaptureStats stats;
  std::string fallback;
  std::vector<bool> pauses;
  CaptureJob job;
  job.recording = &recording;
  job.state = &state;
  job.area = {0, 0, 123, 45};  // no frame of this size is shown
  job.source = CaptureSource::DesktopPortal;
  job.stats = &stats;
  job.portalFallback = [&](const std::string& why) { fallback = why; };
  std::chrono::steady_clock::time_point pausedAt;
  job.framePaused = [&](bool paused) {
    pauses.push_back(paused);
    pausedAt = std::chrono::steady_clock::now();
    state.store(Recording_Stopping);  // the user gives up
  };
  const auto start = std::chrono::steady_clock::now();
  captureLoop(job);
  EXPECT_TRUE(stats.throughPortal);
  EXPECT_EQ(fallback, "");
  EXPECT_EQ(pauses, std::vector<bool>{true});
  EXPECT_EQ(recording.frames.size(), 0u);
  EXPECT_GE(pausedAt - start, std::chrono::milliseconds(2500));  // it was searched for first
}

// Runs inside a desktop whose portal asks the user, and the user refuses.
TEST(PortalCaptureRefusedInside, RefusalIsReportedAndTheX11ScreenReadInstead) {
  if (!std::getenv(InsideStack)) GTEST_SKIP() << "run by PortalCapture inside its Wayland desktop";
  {
    PortalGrabber grabber(false);
    EXPECT_EQ(grabber.outcome(), PortalOutcome::Refused) << grabber.error();
    EXPECT_FALSE(grabber.ok());
    ScreenImage image;
    EXPECT_FALSE(grabber.grabFrame({0, 0, 16, 8}, image));
    EXPECT_EQ(image.pixels.size(), 16u * 8 * 4);
  }
  PortalRun run;
  recordThroughPortal(run);
  EXPECT_FALSE(run.stats.throughPortal);
  EXPECT_EQ(run.fallback, portal_texts::UserRefused);
  // The recording goes on with the X11 grabber (this desktop has no
  // XWayland, so its frames are black here).
  EXPECT_GT(run.recording.frames.size(), 0u);
}

// Runs inside a desktop with XWayland: the recorder's own ring, shown
// through X11 as the recorder shows it, is found on the portal's stream
// exactly where X11 put it, and what lies inside it is recorded.
TEST(PortalCaptureXWaylandInside, FindsTheRecordersRingShownThroughX11) {
  if (!std::getenv(InsideStack)) GTEST_SKIP() << "run by PortalCapture inside its Wayland desktop";
  ASSERT_TRUE(std::getenv("DISPLAY"));
  const GrabArea area{600, 300, 300, 200};  // over the colour window's grey
  const pid_t ring = fork();
  if (ring == 0) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    const std::string x = std::to_string(area.x), y = std::to_string(area.y);
    const std::string w = std::to_string(area.width), h = std::to_string(area.height);
    execl(PELORIN_X11_MARKER_PATH, PELORIN_X11_MARKER_PATH, x.c_str(), y.c_str(), w.c_str(), h.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(ring, 0);
  PortalGrabber grabber(false);
  ScreenImage image;
  bool grabbed = false;
  for (int attempt = 0; attempt < 50 && grabber.ok() && !grabbed; ++attempt) {
    grabbed = grabber.grabFrame({0, 0, area.width, area.height}, image);
    if (!grabbed) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(ring, SIGTERM);
  waitpid(ring, nullptr, 0);
  ASSERT_TRUE(grabber.ok()) << grabber.error();
  ASSERT_TRUE(grabbed) << "the ring was not found on the stream";
  GrabArea found;
  ASSERT_TRUE(grabber.located(found));
  EXPECT_EQ(found.x, area.x);
  EXPECT_EQ(found.y, area.y);
  size_t notGrey = 0;
  for (size_t i = 0; i < image.pixels.size(); i += 4)
    notGrey += image.pixels[i] != 90 || image.pixels[i + 1] != 90 || image.pixels[i + 2] != 90;
  EXPECT_EQ(notGrey, 0u) << "first pixel " << int(image.pixels[2]) << "," << int(image.pixels[1]) << ","
                         << int(image.pixels[0]) << ", middle "
                         << int(image.pixels[(100 * 300 + 150) * 4 + 2]) << ","
                         << int(image.pixels[(100 * 300 + 150) * 4 + 1]) << ","
                         << int(image.pixels[(100 * 300 + 150) * 4]);
  std::printf("ring through XWayland found at %d,%d\n", found.x, found.y);
}

namespace {

// Starts the desktop as an unprivileged user and runs this test program's
// tests named by `filter` inside it; `expected` of them must pass.
void runInsideDesktop(const std::string& filter, int expected, std::vector<std::string> environment) {
  const std::string missing = missingPart();
  if (!missing.empty()) GTEST_SKIP() << "the Wayland desktop cannot start: no " << missing;
  UnprivilegedFolder folder(std::filesystem::read_symlink("/proc/self/exe").string());
  const std::string desktop = folder.makeFolder("desktop", 0700);
  const std::string settings = folder.makeFolder("settings", 0700);
  ProgramPlace place;
  place.captureFolder = folder.path();
  place.configFolder = settings;
  place.unprivileged = true;
  place.environment = std::move(environment);
  place.environment.push_back(std::string(InsideStack) + "=1");
  place.environment.push_back(std::string("PELORIN_PORTAL_SHIM=") + PELORIN_PORTAL_SHIM_PATH);
  const ProgramRun run = runProgram({PELORIN_WAYLAND_STACK_SCRIPT, desktop, PELORIN_WAYLAND_WINDOW_PATH,
                                     WindowPlacement, "--", folder.program(), "--gtest_filter=" + filter},
                                    place);
  if (run.status == 77) GTEST_SKIP() << "the Wayland desktop did not start:\n" << run.output;
  ASSERT_NE(run.status, CannotDropPrivilegesStatus);
  EXPECT_EQ(run.status, 0) << run.output << run.errors;
  const std::string passed = "[  PASSED  ] " + std::to_string(expected) + (expected == 1 ? " test." : " tests.");
  EXPECT_NE(run.output.find(passed), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("SKIPPED"), std::string::npos) << run.output;
  // The figures the inside tests printed.
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("portal recording", 0) == 0 || line.rfind("moved:", 0) == 0 || line.rfind("ring through", 0) == 0 ||
        line.rfind("hidden frame", 0) == 0)
      std::printf("%s\n", line.c_str());
}

}  // namespace

// A Wayland session without a session bus (or without a portal on it)
// is recorded through X11, after the warning.
TEST(PortalCapture, NoSessionBusMeansNoPortal) {
  ScopedEnvironment environment;
  TempFolder folder;
  environment.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + folder / "no-bus");
  environment.set("XDG_RUNTIME_DIR", folder.path());
  environment.set("WAYLAND_DISPLAY", "wayland-0");
  EXPECT_FALSE(portalScreenCastAvailable());
  EXPECT_EQ(captureSourceForDesktop(), CaptureSource::X11Screen);
  PortalScreenCast portal;
  EXPECT_EQ(portal.start({}), PortalOutcome::NoPortal);
  EXPECT_FALSE(portal.error().empty());
  environment.set("WAYLAND_DISPLAY", std::nullopt);
  environment.set("XDG_SESSION_TYPE", "x11");
  EXPECT_EQ(captureSourceForDesktop(), CaptureSource::X11Screen);
}

// What the portal path tells the user goes inside a Chinese message: no
// Latin word of the interfaces' own in it.
TEST(PortalCapture, ItsReasonsAreChineseThroughAndThrough) {
  const char* const texts[] = {portal_texts::NoSessionBus, portal_texts::NoPortal,
                               portal_texts::UserRefused,  portal_texts::PortalRefused,
                               portal_texts::CannotListen, portal_texts::CannotCall,
                               portal_texts::CallFailed,   portal_texts::NoAnswer,
                               portal_texts::NoStream,     portal_texts::NoPipeWire,
                               portal_texts::NoPicture,    portal_texts::FrameNotShared};
  for (const char* text : texts) {
    const std::string reason = text;
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(std::count_if(reason.begin(), reason.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }), 0)
        << reason;
  }
  // As the user sees one: a portal that is not there, inside the message.
  ScopedEnvironment environment;
  TempFolder folder;
  environment.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + folder / "no-bus");
  PortalScreenCast portal;
  EXPECT_EQ(portal.start({}), PortalOutcome::NoPortal);
  const std::string error = portal.error();
  EXPECT_TRUE(error == portal_texts::NoSessionBus || error == portal_texts::NoPortal) << error;
}

TEST(PortalCapture, RecordsANativeWaylandWindowThroughThePortal) {
  if (std::getenv(InsideStack)) GTEST_SKIP() << "already inside the desktop";
  runInsideDesktop("PortalCaptureInside.*", 4, {});
}

TEST(PortalCapture, FindsTheRecordersRingShownThroughXWayland) {
  if (std::getenv(InsideStack)) GTEST_SKIP() << "already inside the desktop";
  runInsideDesktop("PortalCaptureXWaylandInside.*", 1, {"PELORIN_STACK_XWAYLAND=1"});
}

TEST(PortalCapture, RefusedAccessFallsBackToX11) {
  if (std::getenv(InsideStack)) GTEST_SKIP() << "already inside the desktop";
  // The portal asks a chooser that gives no monitor: the user said no.
  runInsideDesktop("PortalCaptureRefusedInside.*", 1, {"PELORIN_PORTAL_CHOOSER=false"});
}
