// The recorder on a Wayland desktop: a headless sway with PipeWire, the
// desktop portal and a native Wayland window whose colour changes, started
// as an unprivileged user; this test program runs again inside it, drawing
// through Wayland itself or through XWayland, opens the recorder with the
// editor's command over the native window and records with its buttons.
#include <gtest/gtest.h>

#include "support/image_fixtures.h"

#include <QApplication>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

#include "app/settings.h"
#include "common/command_ids.h"
#include "image/wand.h"
#include "platform/registry.h"
#include "recorder/display_session.h"
#include "recorder/frame_marker.h"
#include "recorder/portal_grabber.h"
#include "recorder/recorder_layout.h"
#include "recorder/recorder_window.h"
#include "support/program_on_screen.h"
#include "support/run_program.h"
#include "support/temp_environment.h"
#include "support_gui/window_fixture.h"
#include "ui/main_window.h"
#include "ui/recorder_command_qt.h"

namespace {

const char* const InsideStack = "PELORIN_WAYLAND_STACK";
const char* const InsideGnome = "PELORIN_GNOME_STACK";
// The colour window fills the whole output with one colour after another.
const char* const WindowPlacement = "0 0 1280 720 300 0 0";
const std::set<uint32_t> WindowColours = {0xd02020, 0x2040e0, 0xe0c020, 0x20a0a0};
const char* const RecorderTitle = "Pelorin屏幕录制工具";

void spinEvents(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

std::string shellOutput(const std::string& command) {
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    ::pclose(pipe);
  }
  return output;
}

// The compositor's node of the recorder, as swaymsg prints the tree:
// "floating_con" when it floats.
std::string recorderNodeType() {
  const std::string tree = shellOutput("swaymsg -t get_tree");
  const size_t name = tree.find(std::string("\"name\": \"") + RecorderTitle + "\"");
  if (name == std::string::npos) return "";
  const size_t type = tree.rfind("\"type\": \"", name);
  if (type == std::string::npos) return "";
  const size_t start = type + 9;
  return tree.substr(start, tree.find('"', start) - start);
}

void grimShot(const std::string& name) {
  const char* folder = std::getenv("PELORIN_SCREENSHOT_DIR");
  if (folder && *folder) std::system(("grim '" + std::string(folder) + "/" + name + ".png'").c_str());
}

struct WaylandRun {
  Recording recording;
  CaptureArea area;
  bool opened = false, seeThrough = false;
  std::string nodeType;
};

// Opens the recorder with the editor's command, records about two seconds
// with its buttons; `compositorCommand`, when given, is what the compositor
// is told to do with the recorder meanwhile (move it, tile it).
WaylandRun recordWithButtons(const std::string& tag, const std::string& compositorCommand) {
  WaylandRun run;
  std::atomic<int> encoded{0};
  WindowFixture fixture;
  installRecorderCommand(*fixture.window, *fixture.keys);
  QTimer::singleShot(500, [&] {
    RecorderWindow* recorder = screenRecorder();
    if (!recorder || !recorder->recorderOpen()) return;
    run.opened = true;
    run.seeThrough = recorder->seeThrough();
    recorder->options().recordFileFormat = 1;  // PNG: the colours come back exact
    recorder->options().recordMousePointer = 0;
    recorder->saveRecording = [&](Recording& recording) { run.recording = recording; };
    QObject::connect(recorder, &RecorderWindow::recordingEnded, recorder, [recorder] {
      QTimer::singleShot(100, recorder, [recorder] { recorder->close(); });
    });
    spinEvents(1200);  // mapped and drawn
    run.nodeType = recorderNodeType();
    run.area = recorder->captureAreaNow();
    // A desktop that was granted the screen beforehand hands out its token.
    if (const char* token = std::getenv("PELORIN_TEST_RESTORE_TOKEN")) savePortalRestoreToken(token);
    grimShot(tag + "_before");
    // The compositor is told its command once five frames are in, and the
    // recording ends two seconds after it with twenty frames at least, so a
    // slow start of the portal's session (under the sanitizers) still leaves
    // frames from before the command and enough after it.
    recorder->encodingFrame = [&encoded](int) { ++encoded; };
    recorder->recordButton()->click();
    auto* watch = new QTimer(recorder);
    auto began = std::make_shared<QElapsedTimer>();
    auto commandAt = std::make_shared<qint64>(-1);
    began->start();
    QObject::connect(watch, &QTimer::timeout, recorder, [=, &encoded] {
      if (*commandAt < 0 && (encoded >= 5 || began->elapsed() > 20000)) {
        *commandAt = began->elapsed();
        grimShot(tag + "_during");
        if (!compositorCommand.empty()) {
          std::system((std::string("swaymsg '[title=\"") + RecorderTitle + "\"] " + compositorCommand +
                       "' > /dev/null")
                          .c_str());
          QTimer::singleShot(800, [tag] { grimShot(tag + "_after"); });
        }
      }
      const bool enough = *commandAt >= 0 && began->elapsed() - *commandAt > 2000 && encoded >= 20;
      if (enough || began->elapsed() > 30000) {
        watch->stop();
        recorder->stopButton()->click();
      }
    });
    watch->start(50);
  });
  QTimer::singleShot(60000, [] {
    if (screenRecorder()) screenRecorder()->close();
  });
  fixture.window->runCommand(cmd::ScreenRecorder);
  // Drawn by Wayland itself, the recorder says once that F8 and F9 need its
  // focus; nothing else is said.
  const bool nativeWayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
  if (nativeWayland) {
    EXPECT_EQ(fixture.messages.size(), 1u) << fixture.messages.back().text;
    if (!fixture.messages.empty()) {
      EXPECT_EQ(fixture.messages[0].text, recorder_texts::KeysOnlyWithFocus);
    }
  } else {
    EXPECT_TRUE(fixture.messages.empty()) << fixture.messages.front().text;
  }
  return run;
}

// Every frame at the area's size and of one colour all over (nothing of
// the recorder's own ring or bar in it), never black; the first `fromWindow`
// frames, or all with -1, one of the native window's colours. Up to
// `inBetween` frames may mix two pictures, never all black: the frames of
// the moment the compositor lays the windows out anew (under XWayland part
// of one such frame has been seen black while the recorder is re-laid).
void expectWindowColours(const WaylandRun& run, int fromWindow = -1, int inBetween = 0) {
  const int frames = static_cast<int>(run.recording.frames.size());
  EXPECT_GE(frames, 15);
  std::set<uint32_t> seen;
  for (int i = 0; i < frames; ++i) {
    int width = 0, height = 0;
    const std::vector<uint32_t> pixels = decodedRgbPixels(run.recording.frames[static_cast<size_t>(i)], width, height);
    ASSERT_EQ(width, run.area.width) << "frame " << i;
    ASSERT_EQ(height, run.area.height) << "frame " << i;
    const uint32_t first = pixels.front();
    size_t others = 0, black = 0;
    for (uint32_t pixel : pixels) {
      others += pixel != first;
      black += pixel == 0;
    }
    if (others != 0 && inBetween > 0 && black < pixels.size()) {
      --inBetween;
      continue;
    }
    EXPECT_NE(first, 0u) << "frame " << i << " is black";
    if (fromWindow < 0 || i < fromWindow) {
      EXPECT_TRUE(WindowColours.count(first)) << "frame " << i << std::hex << " colour " << first;
    }
    EXPECT_EQ(others, 0u) << "frame " << i << std::hex << " first " << first;
    seen.insert(first);
  }
  EXPECT_GE(seen.size(), fromWindow < 0 ? 3u : 2u);  // the colour changes every 0.3 s
  std::printf("wayland recording: %d frames of %dx%d, %zu colours, node %s\n", frames, run.area.width,
              run.area.height, seen.size(), run.nodeType.c_str());
}

}  // namespace

TEST(RecorderOnWaylandInside, RecordsTheNativeWindowThroughTheArea) {
  if (!std::getenv(InsideStack)) GTEST_SKIP() << "run by RecorderOnWayland inside its Wayland desktop";
  const WaylandRun run = recordWithButtons(std::getenv("PELORIN_STACK_XWAYLAND") ? "xwayland" : "wayland", "");
  ASSERT_TRUE(run.opened) << "the recorder did not open";
  EXPECT_TRUE(run.seeThrough);
  EXPECT_EQ(run.nodeType, "floating_con") << "the compositor tiled the recorder";
  expectWindowColours(run);
}

TEST(RecorderOnWaylandInside, FollowsTheRingWhenTheCompositorMovesIt) {
  if (!std::getenv(InsideStack)) GTEST_SKIP() << "run by RecorderOnWayland inside its Wayland desktop";
  const WaylandRun run = recordWithButtons(std::getenv("PELORIN_STACK_XWAYLAND") ? "xwayland_moved" : "wayland_moved",
                                           "move position 500 260");
  ASSERT_TRUE(run.opened) << "the recorder did not open";
  expectWindowColours(run);
}

// Tiled, the recorder keeps its size (the compositor gives it a part of
// the screen, the native window the rest) and records what lies under its
// area there, the desktop's background: frames of one colour, never black.
TEST(RecorderOnWaylandInside, KeepsRecordingWhenTheCompositorTilesIt) {
  if (!std::getenv(InsideStack)) GTEST_SKIP() << "run by RecorderOnWayland inside its Wayland desktop";
  const WaylandRun run = recordWithButtons(std::getenv("PELORIN_STACK_XWAYLAND") ? "xwayland_tiled" : "wayland_tiled",
                                           "floating disable");
  ASSERT_TRUE(run.opened) << "the recorder did not open";
  // The pictures of the moment of tiling that show the recorder's new place
  // where the area was are left out: no frame mixes the two.
  expectWindowColours(run, 5);
}

// On GNOME's compositor the portal was granted the monitor beforehand (a
// restore token, as a first session would leave it), so no chooser asks.
TEST(RecorderOnGnomeInside, RecordsTheNativeWindowThroughTheArea) {
  if (!std::getenv(InsideGnome)) GTEST_SKIP() << "run by RecorderOnGnome inside its GNOME desktop";
  ASSERT_NE(std::getenv("PELORIN_TEST_RESTORE_TOKEN"), nullptr);
  const WaylandRun run = recordWithButtons("gnome", "");
  ASSERT_TRUE(run.opened) << "the recorder did not open";
  EXPECT_TRUE(run.seeThrough);
  expectWindowColours(run);
}

// ---- The program itself, as the menu entry starts it ----------------------

namespace {

const char* const MainTitle = "Reravevodudedovod";
const char* const NoticeTitle = "^提示$";

// One window as the compositor has it: its node type and its place and size
// on the output, from swaymsg's tree.
struct SwayWindow {
  bool found = false;
  std::string type;
  int x = 0, y = 0, width = 0, height = 0;
};

SwayWindow swayWindow(const std::string& title, pid_t pid) {
  static const std::string script =
      "import json, re, sys\n"
      "def walk(n):\n"
      "    yield n\n"
      "    for c in n.get('nodes', []) + n.get('floating_nodes', []):\n"
      "        yield from walk(c)\n"
      "for n in walk(json.load(sys.stdin)):\n"
      "    if n.get('pid') == int(sys.argv[2]) and re.search(sys.argv[1], n.get('name') or ''):\n"
      "        r = n['rect']\n"
      "        print(n['type'], r['x'], r['y'], r['width'], r['height'])\n"
      "        break\n";
  const std::string line = shellOutput("swaymsg -t get_tree | /usr/bin/python3 -c \"" + script + "\" '" + title +
                                       "' " + std::to_string(pid));
  SwayWindow window;
  std::istringstream fields(line);
  window.found = static_cast<bool>(fields >> window.type >> window.x >> window.y >> window.width >> window.height);
  return window;
}

SwayWindow waitForSwayWindow(const std::string& title, pid_t pid, int seconds) {
  for (int i = 0; i <= seconds * 10; ++i) {
    const SwayWindow window = swayWindow(title, pid);
    if (window.found) return window;
    waitMilliseconds(100);
  }
  return {};
}

// The headless compositor has no input device: clicks go through a virtual
// pointer of the test's own.
class VirtualPointer {
public:
  VirtualPointer() {
#ifdef PELORIN_VIRTUAL_POINTER_PATH
    pipe_ = ::popen(PELORIN_VIRTUAL_POINTER_PATH " 1280 720 > /dev/null", "w");
#endif
  }
  ~VirtualPointer() {
    if (pipe_) ::pclose(pipe_);
  }
  bool usable() const { return pipe_ != nullptr; }
  void click(int x, int y) {
    std::fprintf(pipe_, "click %d %d\n", x, y);
    std::fflush(pipe_);
    waitMilliseconds(500);  // moved, pressed and released
  }

private:
  FILE* pipe_ = nullptr;
};

// A key typed through a virtual keyboard, to the focused window. The pause
// lets the window take up the new keyboard before the key comes.
void typeKey(const char* key) { std::system((std::string("wtype -s 400 -k ") + key).c_str()); }

enum class StartStop { Buttons, Keys };

struct ProgramRecording {
  bool recorderOpened = false, noticeShown = false, saveDialogShown = false, imported = false;
  SwayWindow recorder;
  std::vector<std::string> frames;  // the imported frame files, in order
};

// The frame files imported into the WorkFolder, in recording order.
std::vector<std::string> importedFrames(const std::string& workFolder) {
  std::vector<std::string> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(workFolder, error))
    if (entry.path().extension() == ".png") files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// Opens the recorder from the editor's toolbar, records about two seconds
// (started and stopped with the recorder's buttons, or with F8 and F9 typed
// into it), and imports the recording into the editor from the save dialog.
ProgramRecording recordInProgram(ProgramOnScreen& program, VirtualPointer& pointer, const SwayWindow& main,
                                 StartStop how, const std::string& tag) {
  ProgramRecording run;
  const std::vector<std::string> before = importedFrames(program.workFolder());
  // The once-only word that F8 and F9 need the recorder's focus here comes
  // before the recorder shows, or after it once the portal has said that it
  // binds no keys.
  const auto answerNotice = [&] {
    if (!swayWindow(NoticeTitle, program.pid()).found) return;
    run.noticeShown = true;
    grimShot(tag + "_notice");
    typeKey("Return");
    for (int i = 0; i < 50 && swayWindow(NoticeTitle, program.pid()).found; ++i) waitMilliseconds(100);
  };
  for (int attempt = 0; attempt < 3 && !run.recorderOpened; ++attempt) {
    pointer.click(main.x + 172, main.y + 28);  // 屏幕录制
    for (int i = 0; i < 100 && !run.recorderOpened; ++i) {
      answerNotice();
      run.recorderOpened = swayWindow(RecorderTitle, program.pid()).found;
      waitMilliseconds(100);
    }
  }
  if (!run.recorderOpened) return run;
  for (int i = 0; i < 30 && !run.noticeShown; ++i) {
    answerNotice();
    waitMilliseconds(100);
  }
  waitMilliseconds(1200);  // mapped and drawn
  run.recorder = swayWindow(RecorderTitle, program.pid());
  grimShot(tag + "_before");
  const SwayWindow& r = run.recorder;
  const int buttonsY = r.y + r.height - BarHeight + 13;
  if (how == StartStop::Buttons)
    pointer.click(r.x + r.width - 143 + 34, buttonsY);  // 录制(F8)
  else
    typeKey("F8");
  waitMilliseconds(1500);
  grimShot(tag + "_during");
  // The portal session takes a moment (near 3 s under the sanitizers);
  // two seconds of frames or more.
  waitMilliseconds(4500);
  if (how == StartStop::Buttons)
    pointer.click(r.x + r.width - 71 + 34, buttonsY);  // 停止(F9)
  else
    typeKey("F9");
  const SwayWindow save = waitForSwayWindow("^保存$", program.pid(), 30);
  run.saveDialogShown = save.found;
  if (!save.found) return run;
  waitMilliseconds(500);
  pointer.click(save.x + 175, save.y + 192);  // 导入gif编辑器
  for (int i = 0; i < 300 && swayWindow(RecorderTitle, program.pid()).found; ++i) waitMilliseconds(100);
  run.imported = !swayWindow(RecorderTitle, program.pid()).found;
  for (const std::string& file : importedFrames(program.workFolder()))
    if (std::find(before.begin(), before.end(), file) == before.end()) run.frames.push_back(file);
  return run;
}

// Every imported frame is the native window's content at the size of the
// area inside the recorder's ring, one of its colours all over, none black.
void expectProgramFrames(const ProgramRecording& run) {
  const Rect area = ringedCaptureArea(run.recorder.width, run.recorder.height, MarkerThickness);
  EXPECT_GE(run.frames.size(), 10u);
  std::set<uint32_t> seen;
  for (const std::string& file : run.frames) {
    const std::string bytes = readText(file);
    int width = 0, height = 0;
    const std::vector<uint32_t> pixels =
        decodedRgbPixels(std::vector<uint8_t>(bytes.begin(), bytes.end()), width, height);
    ASSERT_EQ(width, area.width) << file;
    ASSERT_EQ(height, area.height) << file;
    const uint32_t first = pixels.front();
    EXPECT_NE(first, 0u) << file << " is black";
    EXPECT_TRUE(WindowColours.count(first)) << file << std::hex << " colour " << first;
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), first), static_cast<long>(pixels.size())) << file;
    seen.insert(first);
  }
  EXPECT_GE(seen.size(), 3u);  // the colour changes every 0.3 s
  std::printf("wayland recording: %zu frames of %dx%d, %zu colours, program %s\n", run.frames.size(), area.width,
              area.height, seen.size(), run.recorder.type.c_str());
}

}  // namespace

// The program as its menu entry starts it (no QT_QPA_PLATFORM: Qt picks
// Wayland), its recorder opened from the editor's toolbar over the native
// colour window and the recordings imported back into the editor.
TEST(RecorderOnWaylandProgramInside, RecordsTheNativeWindowWithItsButtonsAndWithF8AndF9) {
  if (!std::getenv(InsideStack)) GTEST_SKIP() << "run by RecorderOnWayland inside its Wayland desktop";
  VirtualPointer pointer;
  if (!pointer.usable()) GTEST_SKIP() << "built without the virtual pointer (no wayland-client)";
  ProgramOnScreen program(PELORIN_GUI_PATH);
  program.platform = "";
  // PNG frames keep the colours exact; no pointer is drawn into them.
  writeRegistryDword(RegistryRoot::CurrentUser, SettingsKey, settings_names::RecordFileFormat, 1);
  writeRegistryDword(RegistryRoot::CurrentUser, SettingsKey, settings_names::RecordMousePointer, 0);
  ASSERT_TRUE(program.start());
  const SwayWindow main = waitForSwayWindow(MainTitle, program.pid(), 30);
  ASSERT_TRUE(main.found) << "the editor did not appear";
  waitMilliseconds(1000);
  grimShot("program_editor");

  const ProgramRecording buttons = recordInProgram(program, pointer, main, StartStop::Buttons, "program_buttons");
  ASSERT_TRUE(buttons.recorderOpened) << "the toolbar did not open the recorder";
  // This desktop's portal has no global shortcuts: the keys need the focus.
  EXPECT_TRUE(buttons.noticeShown);
  EXPECT_EQ(buttons.recorder.type, "floating_con");
  ASSERT_TRUE(buttons.saveDialogShown) << "the recording did not end in the save dialog";
  EXPECT_TRUE(buttons.imported);
  expectProgramFrames(buttons);

  const ProgramRecording keys = recordInProgram(program, pointer, main, StartStop::Keys, "program_keys");
  ASSERT_TRUE(keys.recorderOpened);
  EXPECT_FALSE(keys.noticeShown) << "the notice is said once";
  ASSERT_TRUE(keys.saveDialogShown) << "F8 and F9 typed into the recorder did not record";
  EXPECT_TRUE(keys.imported);
  expectProgramFrames(keys);
  EXPECT_EQ(program.waitForExit(0), -1) << "the program ended";
}

namespace {

bool onPath(const std::string& program) {
  return !shellOutput("command -v " + program).empty();
}

// A desktop to start around the test program: its script, what it needs,
// and which of the inside tests run there.
struct Desktop {
  const char* script;
  std::vector<const char*> programs, files;
  const char* inside;   // the variable that tells the inside tests
  const char* filter;   // --gtest_filter
  const char* passed;   // the line the inside run ends with
  const char* windowOptions;
};

const Desktop Sway{PELORIN_WAYLAND_STACK_SCRIPT,
                   {"sway", "swaymsg", "grim", "pipewire", "wireplumber", "dbus-run-session", "busctl"},
                   {"/usr/libexec/xdg-desktop-portal", "/usr/libexec/xdg-desktop-portal-wlr"},
                   InsideStack, "--gtest_filter=RecorderOnWaylandInside.*", "[  PASSED  ] 3 tests.", ""};
const Desktop SwayProgram{PELORIN_WAYLAND_STACK_SCRIPT,
                          {"sway", "swaymsg", "grim", "wtype", "pipewire", "wireplumber", "dbus-run-session", "busctl"},
                          {"/usr/libexec/xdg-desktop-portal", "/usr/libexec/xdg-desktop-portal-wlr", "/usr/bin/python3"},
                          InsideStack, "--gtest_filter=RecorderOnWaylandProgramInside.*", "[  PASSED  ] 1 test.", ""};
const Desktop Gnome{PELORIN_GNOME_STACK_SCRIPT,
                    {"mutter", "pipewire", "wireplumber", "dbus-run-session", "busctl", "gdbus"},
                    {"/usr/libexec/xdg-desktop-portal", "/usr/libexec/xdg-desktop-portal-gnome"},
                    InsideGnome, "--gtest_filter=RecorderOnGnomeInside.*", "[  PASSED  ] 1 test.",
                    " maximised"};

std::string missingPart(const Desktop& desktop) {
  for (const char* program : desktop.programs)
    if (!onPath(program)) return program;
  for (const char* program : desktop.files)
    if (access(program, X_OK) != 0) return program;
  return {};
}

void runInsideDesktop(const std::string& platform, std::vector<std::string> environment,
                      const Desktop& desktop = Sway) {
  const std::string missing = missingPart(desktop);
  if (!missing.empty()) GTEST_SKIP() << "the Wayland desktop cannot start: no " << missing;
  UnprivilegedFolder folder(std::filesystem::read_symlink("/proc/self/exe").string());
  const std::string desktopFolder = folder.makeFolder("desktop", 0700);
  const std::string settings = folder.makeFolder("settings", 0700);
  ProgramPlace place;
  place.captureFolder = folder.path();
  place.configFolder = settings;
  place.unprivileged = true;
  place.environment = std::move(environment);
  place.environment.push_back(std::string(desktop.inside) + "=1");
  place.environment.push_back("QT_QPA_PLATFORM=" + platform);
  place.environment.push_back(std::string("PELORIN_PORTAL_SHIM=") + PELORIN_PORTAL_SHIM_PATH);
  if (const char* shots = std::getenv("PELORIN_SCREENSHOT_DIR"))
    place.environment.push_back(std::string("PELORIN_SCREENSHOT_DIR=") + shots);
  const ProgramRun run = runProgram({desktop.script, desktopFolder, PELORIN_WAYLAND_WINDOW_PATH,
                                     std::string(WindowPlacement) + desktop.windowOptions, "--",
                                     folder.program(), desktop.filter},
                                    place);
  if (run.status == 77) GTEST_SKIP() << "the Wayland desktop did not start:\n" << run.output;
  ASSERT_NE(run.status, CannotDropPrivilegesStatus);
  EXPECT_EQ(run.status, 0) << run.output << run.errors;
  EXPECT_NE(run.output.find(desktop.passed), std::string::npos) << run.output;
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("wayland recording", 0) == 0) std::printf("%s\n", line.c_str());
}

}  // namespace

TEST(RecorderOnWayland, DrawnByWaylandItselfRecordsTheNativeWindow) {
  if (std::getenv(InsideStack) || std::getenv(InsideGnome)) GTEST_SKIP() << "already inside the desktop";
  runInsideDesktop("wayland", {});
}

TEST(RecorderOnWayland, DrawnThroughXWaylandRecordsTheNativeWindow) {
  if (std::getenv(InsideStack) || std::getenv(InsideGnome)) GTEST_SKIP() << "already inside the desktop";
  runInsideDesktop("xcb", {"PELORIN_STACK_XWAYLAND=1"});
}

TEST(RecorderOnWayland, TheProgramAsTheMenuStartsItRecordsTheNativeWindow) {
  if (std::getenv(InsideStack) || std::getenv(InsideGnome)) GTEST_SKIP() << "already inside the desktop";
  runInsideDesktop("wayland", {}, SwayProgram);
}

TEST(RecorderOnGnome, DrawnByWaylandItselfRecordsTheNativeWindow) {
  if (std::getenv(InsideStack) || std::getenv(InsideGnome)) GTEST_SKIP() << "already inside the desktop";
  runInsideDesktop("wayland", {}, Gnome);
}

// KDE's compositor with its virtual back end (kwin_wayland --virtual, as a
// copy without its file capability, with xdg-desktop-portal-kde): a stream
// of the whole screen reaches "streaming" but no buffer ever arrives, and
// the recorder asks the portal for a monitor, so there is nothing to record.
TEST(RecorderOnKde, DrawnByWaylandItselfRecordsTheNativeWindow) {
  if (std::getenv(InsideStack) || std::getenv(InsideGnome)) GTEST_SKIP() << "already inside the desktop";
  if (!onPath("kwin_wayland")) GTEST_SKIP() << "the KDE desktop cannot start: no kwin_wayland";
  const char* const Portal = "/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde";
  if (access(Portal, X_OK) != 0) GTEST_SKIP() << "the KDE desktop cannot start: no " << Portal;
  GTEST_SKIP() << "kwin_wayland --virtual sends no buffers for a whole-screen screen cast, "
                  "the only kind the recorder asks the portal for";
}
