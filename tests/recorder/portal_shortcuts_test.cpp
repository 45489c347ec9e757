// F8 and F9 through the desktop portal's global shortcuts, against a
// stand-in portal on a session bus of the test's own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "recorder/fake_shortcuts_portal.h"
#include "recorder/portal_shortcuts.h"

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

}  // namespace
