// F8 and F9 through the desktop portal's global shortcuts, against a
// stand-in portal on a session bus of the test's own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "recorder/fake_shortcuts_portal.h"
#include "recorder/portal_shortcuts.h"
#include "support/run_program.h"

namespace {

// What the portal handed on, as the recorder would see it.
struct Heard {
  std::mutex mutex;
  std::vector<std::string> activated;
  std::vector<bool> bound;

  PortalShortcuts::Handlers handlers() {
    PortalShortcuts::Handlers h;
    h.activated = [this](const std::string& id) {
      std::lock_guard lock(mutex);
      activated.push_back(id);
    };
    h.bound = [this](bool ok) {
      std::lock_guard lock(mutex);
      bound.push_back(ok);
    };
    return h;
  }
  // Waits up to 20 s for `done`.
  template <typename F>
  bool waitFor(F done) {
    for (int i = 0; i < 400; ++i) {
      {
        std::lock_guard lock(mutex);
        if (done()) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
};

struct PortalOnBus {
  explicit PortalOnBus(FakeShortcutsPortal::Behaviour behaviour) : portal(bus.address(), behaviour) {}
  PrivateSessionBus bus;
  FakeShortcutsPortal portal;
};

#define REQUIRE_PORTAL(p)                                                          \
  if (!(p).bus.running()) GTEST_SKIP() << "dbus-daemon could not start a session bus"; \
  ASSERT_TRUE((p).portal.ready())

// The session is made, F8 and F9 are asked for under their ids with their
// descriptions (with the session and in the binding), a press of either comes back by its id, a press of another
// session's shortcut does not, and stopping closes the session.
TEST(PortalShortcuts, BindsF8AndF9AndHandsOnTheirPresses) {
  PortalOnBus p({});
  REQUIRE_PORTAL(p);
  Heard heard;
  PortalShortcuts shortcuts;
  ASSERT_TRUE(shortcuts.start(recorderShortcuts(), heard.handlers()));
  ASSERT_TRUE(heard.waitFor([&] { return !heard.bound.empty(); }));
  EXPECT_EQ(heard.bound, std::vector<bool>{true});

  const FakeShortcutsPortal::Seen seen = p.portal.seen();
  ASSERT_EQ(seen.sessions.size(), 1u);
  EXPECT_EQ(seen.bindSession, seen.sessions[0]);
  ASSERT_EQ(seen.bound.size(), 2u);
  EXPECT_EQ(seen.bound[0].id, "record");
  EXPECT_EQ(seen.bound[0].trigger, "F8");
  EXPECT_EQ(seen.bound[0].description, tx(portal_texts::RecordShortcut));
  EXPECT_EQ(seen.bound[1].id, "stop");
  EXPECT_EQ(seen.bound[1].trigger, "F9");
  EXPECT_EQ(seen.bound[1].description, tx(portal_texts::StopShortcut));
  EXPECT_NE(seen.bound[0].description, seen.bound[1].description);
  // The same go with the session, as KDE's portal of Plasma 5.27 wants them.
  EXPECT_EQ(seen.sessionShortcuts, seen.bound);

  p.portal.press("record", "/org/freedesktop/portal/desktop/session/1_99/someone_else");
  p.portal.press("record");
  p.portal.press("stop");
  ASSERT_TRUE(heard.waitFor([&] { return heard.activated.size() >= 2; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // nothing more comes
  EXPECT_EQ(heard.activated, (std::vector<std::string>{"record", "stop"}));

  shortcuts.stop();
  EXPECT_FALSE(shortcuts.running());
  EXPECT_TRUE(p.portal.waitFor([](const FakeShortcutsPortal::Seen& s) { return !s.closed.empty(); }));
  EXPECT_EQ(p.portal.seen().closed, seen.sessions);
}

// A portal that refuses or fails the binding, or answers that it bound
// none of the shortcuts: the recorder hears so once, and no press reaches it.
TEST(PortalShortcuts, TellsWhenThePortalDoesNotBind) {
  const FakeShortcutsPortal::Behaviour cases[] = {{true, 1, true}, {true, 2, true}, {true, 0, false}};
  for (const FakeShortcutsPortal::Behaviour& behaviour : cases) {
    SCOPED_TRACE(testing::Message() << behaviour.bindAnswer << " " << behaviour.listsBound);
    PortalOnBus p(behaviour);
    REQUIRE_PORTAL(p);
    Heard heard;
    PortalShortcuts shortcuts;
    ASSERT_TRUE(shortcuts.start(recorderShortcuts(), heard.handlers()));
    ASSERT_TRUE(heard.waitFor([&] { return !heard.bound.empty(); }));
    p.portal.press("record");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::lock_guard lock(heard.mutex);
    EXPECT_EQ(heard.bound, std::vector<bool>{false});
    EXPECT_TRUE(heard.activated.empty());
  }
}

// Without the interface (a desktop portal whose back end has no global
// shortcuts) or without a session bus, nothing starts: the recorder keeps
// its notice that the keys need its focus.
TEST(PortalShortcuts, StartsNothingWithoutThePortalsShortcuts) {
  {
    PortalOnBus p({false, 0});
    REQUIRE_PORTAL(p);
    PortalShortcuts shortcuts;
    Heard heard;
    EXPECT_FALSE(shortcuts.start(recorderShortcuts(), heard.handlers()));
    EXPECT_FALSE(shortcuts.running());
    EXPECT_TRUE(p.portal.seen().sessions.empty());
  }
  ScopedEnvironment environment;
  environment.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
  PortalShortcuts shortcuts;
  EXPECT_FALSE(shortcuts.start(recorderShortcuts(), {}));
  EXPECT_FALSE(shortcuts.running());
}

// ---- KDE's own portal ------------------------------------------------------

const char* const InsideKde = "PELORIN_KDE_STACK";
constexpr int KeyF8 = 66, KeyF9 = 67;  // Linux key codes

#ifdef PELORIN_KWIN_FAKE_KEY_PATH
void pressOnKwin(int key) {
  EXPECT_EQ(std::system((std::string(PELORIN_KWIN_FAKE_KEY_PATH) + " " + std::to_string(key)).c_str()), 0);
}
#endif

bool haveCommand(const std::string& name) {
  return std::system(("command -v " + name + " > /dev/null 2>&1").c_str()) == 0;
}

}  // namespace

// Inside KDE's headless compositor with KDE's portal: F8 and F9 pressed on
// the desktop (no window of ours has the focus, none is even open) come
// back as the recorder's two shortcuts.
TEST(PortalShortcutsOnKdeInside, KwinHandsF8AndF9ToTheRecorder) {
  if (!std::getenv(InsideKde)) GTEST_SKIP() << "run by PortalShortcutsOnKde inside its KDE desktop";
#ifdef PELORIN_KWIN_FAKE_KEY_PATH
  Heard heard;
  PortalShortcuts shortcuts;
  ASSERT_TRUE(shortcuts.start(recorderShortcuts(), heard.handlers()));
  ASSERT_TRUE(heard.waitFor([&] { return !heard.bound.empty(); }));
  EXPECT_EQ(heard.bound, std::vector<bool>{true});
  pressOnKwin(KeyF8);
  ASSERT_TRUE(heard.waitFor([&] { return heard.activated.size() >= 1; }));
  pressOnKwin(KeyF9);
  ASSERT_TRUE(heard.waitFor([&] { return heard.activated.size() >= 2; }));
  EXPECT_EQ(heard.activated, (std::vector<std::string>{"record", "stop"}));
  // Closed, the session lets the keys go: a press reaches nobody.
  shortcuts.stop();
  pressOnKwin(KeyF8);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::lock_guard lock(heard.mutex);
  EXPECT_EQ(heard.activated.size(), 2u);
#endif
}

TEST(PortalShortcutsOnKde, KwinHandsF8AndF9ToTheRecorder) {
  if (std::getenv(InsideKde)) GTEST_SKIP() << "already inside the desktop";
#ifndef PELORIN_KWIN_FAKE_KEY_PATH
  GTEST_SKIP() << "built without wayland-client: no key presses for KDE's compositor";
#else
  for (const char* program : {"kwin_wayland", "dbus-run-session", "busctl"})
    if (!haveCommand(program)) GTEST_SKIP() << "the KDE desktop cannot start: no " << program;
  for (const char* file : {"/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde", "/usr/libexec/xdg-desktop-portal"})
    if (access(file, X_OK) != 0) GTEST_SKIP() << "the KDE desktop cannot start: no " << file;
  UnprivilegedFolder folder(std::filesystem::read_symlink("/proc/self/exe").string());
  const std::string desktop = folder.makeFolder("desktop", 0700);
  ProgramPlace place;
  place.captureFolder = folder.path();
  place.configFolder = folder.makeFolder("settings", 0700);
  place.unprivileged = true;
  place.environment = {std::string(InsideKde) + "=1"};
  const ProgramRun run = runProgram({PELORIN_KDE_STACK_SCRIPT, desktop, "--", folder.program(),
                                     "--gtest_filter=PortalShortcutsOnKdeInside.*"},
                                    place);
  if (run.status == 77) GTEST_SKIP() << "the KDE desktop did not start:\n" << run.output;
  ASSERT_NE(run.status, CannotDropPrivilegesStatus);
  EXPECT_EQ(run.status, 0) << run.output << run.errors;
  EXPECT_NE(run.output.find("[  PASSED  ] 1 test."), std::string::npos) << run.output;
#endif
}
