#include "recorder/portal_shortcuts.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "recorder/portal_request.h"

namespace {

const char* const GlobalShortcuts = "org.freedesktop.portal.GlobalShortcuts";
using Clock = std::chrono::steady_clock;
constexpr auto CallTimeout = std::chrono::seconds(10);
constexpr uint64_t CallTimeoutUsec = 10000000;
// Binding may show the desktop's own dialog; the user may take their time.
constexpr auto BindTimeout = std::chrono::minutes(5);

// What the portal said in a Response signal.
struct Answer {
  bool arrived = false;
  unsigned code = 2;
  std::string sessionHandle;
  std::vector<std::string> shortcutIds;  // the shortcuts it says are bound
};

void readShortcutIds(sd_bus_message* m, Answer& answer) {
  if (sd_bus_message_enter_container(m, 'v', "a(sa{sv})") < 0) return;
  if (sd_bus_message_enter_container(m, 'a', "(sa{sv})") >= 0) {
    while (sd_bus_message_enter_container(m, 'r', "sa{sv}") > 0) {
      const char* id = nullptr;
      if (sd_bus_message_read(m, "s", &id) >= 0 && id) answer.shortcutIds.push_back(id);
      sd_bus_message_skip(m, "a{sv}");
      sd_bus_message_exit_container(m);
    }
    sd_bus_message_exit_container(m);
  }
  sd_bus_message_exit_container(m);
}

int onResponse(sd_bus_message* m, void* userdata, sd_bus_error*) {
  Answer& answer = *static_cast<Answer*>(userdata);
  answer.arrived = true;
  sd_bus_message_read(m, "u", &answer.code);
  if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return 0;
  while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
    const char* key = nullptr;
    sd_bus_message_read(m, "s", &key);
    const char* text = nullptr;
    // The session handle comes as a string, though it names an object.
    if (key && std::strcmp(key, "session_handle") == 0 &&
        (sd_bus_message_read(m, "v", "s", &text) >= 0 || sd_bus_message_read(m, "v", "o", &text) >= 0) && text)
      answer.sessionHandle = text;
    else if (key && std::strcmp(key, "shortcuts") == 0)
      readShortcutIds(m, answer);
    else
      sd_bus_message_skip(m, "v");
    sd_bus_message_exit_container(m);
  }
  sd_bus_message_exit_container(m);
  return 0;
}

void appendShortcuts(sd_bus_message* m, const std::vector<PortalShortcut>& shortcuts) {
  sd_bus_message_open_container(m, 'a', "(sa{sv})");
  for (const PortalShortcut& shortcut : shortcuts) {
    sd_bus_message_open_container(m, 'r', "sa{sv}");
    sd_bus_message_append(m, "s", shortcut.id.c_str());
    sd_bus_message_open_container(m, 'a', "{sv}");
    addPortalString(m, "description", shortcut.description);
    addPortalString(m, "preferred_trigger", shortcut.preferredTrigger);
    sd_bus_message_close_container(m);
    sd_bus_message_close_container(m);
  }
  sd_bus_message_close_container(m);
}

// The shortcuts as an a{sv} entry of the session's options.
void addShortcutsOption(sd_bus_message* m, const std::vector<PortalShortcut>& shortcuts) {
  sd_bus_message_open_container(m, 'e', "sv");
  sd_bus_message_append(m, "s", "shortcuts");
  sd_bus_message_open_container(m, 'v', "a(sa{sv})");
  appendShortcuts(m, shortcuts);
  sd_bus_message_close_container(m);
  sd_bus_message_close_container(m);
}

// Bound when the portal lists every shortcut asked for, in the answer to
// the session or to the binding.
bool allBound(const std::vector<PortalShortcut>& shortcuts, const Answer& created, const Answer& bound) {
  for (const PortalShortcut& shortcut : shortcuts) {
    const auto listed = [&](const Answer& a) {
      return std::find(a.shortcutIds.begin(), a.shortcutIds.end(), shortcut.id) != a.shortcutIds.end();
    };
    if (!listed(created) && !listed(bound)) return false;
  }
  return true;
}

}  // namespace

std::vector<PortalShortcut> recorderShortcuts() {
  return {{RecordShortcutId, tx(portal_texts::RecordShortcut), "F8"},
          {StopShortcutId, tx(portal_texts::StopShortcut), "F9"}};
}

struct PortalShortcuts::Bus {
  sd_bus* bus = nullptr;
  int wake = -1;  // written by stop(), so a wait ends at once
  std::string sessionHandle;
  std::function<void(const std::string&)> activated;

  ~Bus() {
    if (bus && !sessionHandle.empty()) closeSession();
    if (bus) sd_bus_flush_close_unref(bus);
    if (wake >= 0) close(wake);
  }

  // Sent without waiting for the answer: the recorder closes at once.
  void closeSession() {
    sd_bus_message* call = nullptr;
    if (sd_bus_message_new_method_call(bus, &call, PortalName, sessionHandle.c_str(), PortalSessionInterface,
                                       "Close") < 0)
      return;
    sd_bus_message_set_expect_reply(call, 0);
    sd_bus_send(bus, call, nullptr);
    sd_bus_message_unref(call);
  }

  // Handles what arrives until `done` says so, `until` passes or stop() is
  // called; true when `done` said so.
  bool waitUntil(const std::function<bool()>& done, Clock::time_point until, const std::atomic<bool>& stopping) {
    while (!done()) {
      if (stopping) return false;
      const int processed = sd_bus_process(bus, nullptr);
      if (processed < 0) return false;
      if (processed > 0) continue;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0) return false;
      pollfd watch[2] = {{sd_bus_get_fd(bus), static_cast<short>(sd_bus_get_events(bus)), 0},
                         {wake, POLLIN, 0}};
      poll(watch, 2, static_cast<int>(std::min<long long>(left, 1000)));
    }
    return true;
  }

  // Calls `method` with the arguments `fill` appends, then its options with
  // a handle token, and waits for the Response.
  bool ask(const char* method, const std::function<void(sd_bus_message*)>& fill,
           const std::function<void(sd_bus_message*)>& options, Clock::duration timeout, Answer& answer,
           const std::atomic<bool>& stopping) {
    const std::string token = nextPortalToken();
    sd_bus_slot* slot = nullptr;
    if (sd_bus_match_signal(bus, &slot, PortalName, portalRequestPath(bus, token).c_str(),
                            PortalRequestInterface, "Response", onResponse, &answer) < 0)
      return false;
    sd_bus_message* call = nullptr;
    int called = sd_bus_message_new_method_call(bus, &call, PortalName, PortalObjectPath, GlobalShortcuts, method);
    if (called >= 0) {
      if (fill) fill(call);
      sd_bus_message_open_container(call, 'a', "{sv}");
      addPortalString(call, "handle_token", token);
      if (options) options(call);
      sd_bus_message_close_container(call);
      called = sd_bus_call(bus, call, CallTimeoutUsec, nullptr, nullptr);
    }
    sd_bus_message_unref(call);
    const bool arrived =
        called >= 0 && waitUntil([&] { return answer.arrived; }, Clock::now() + timeout, stopping);
    sd_bus_slot_unref(slot);
    return arrived;
  }

  // A press of one of our session's shortcuts.
  static int onActivated(sd_bus_message* m, void* userdata, sd_bus_error*) {
    Bus& self = *static_cast<Bus*>(userdata);
    const char* session = nullptr;
    const char* id = nullptr;
    if (sd_bus_message_read(m, "os", &session, &id) < 0 || !session || !id) return 0;
    if (self.sessionHandle == session && self.activated) self.activated(id);
    return 0;
  }
};

PortalShortcuts::PortalShortcuts() = default;

PortalShortcuts::~PortalShortcuts() { stop(); }

bool PortalShortcuts::start(std::vector<PortalShortcut> shortcuts, Handlers handlers) {
  stop();
  auto bus = std::make_unique<Bus>();
  if (sd_bus_open_user(&bus->bus) < 0) {
    bus->bus = nullptr;
    return false;
  }
  if (portalUintProperty(bus->bus, GlobalShortcuts, "version", 0) == 0) return false;
  bus->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (bus->wake < 0) return false;
  bus->activated = handlers.activated;
  bus_ = std::move(bus);
  shortcuts_ = std::move(shortcuts);
  handlers_ = std::move(handlers);
  stopping_ = false;
  try {
    thread_ = std::thread([this] { run(); });
  } catch (...) {
    bus_.reset();
    return false;
  }
  return true;
}

void PortalShortcuts::stop() {
  stopping_ = true;
  if (bus_) {
    const uint64_t one = 1;
    if (write(bus_->wake, &one, sizeof one) < 0) {
      // The waits wake once a second anyway.
    }
  }
  if (thread_.joinable()) thread_.join();
  bus_.reset();  // closes the session: the portal lets the keys go
}

void PortalShortcuts::run() {
  Bus& bus = *bus_;
  const auto tell = [this](bool bound) {
    if (handlers_.bound) handlers_.bound(bound);
  };
  Answer created;
  const std::string sessionToken = nextPortalToken();
  // KDE's portal of Plasma 5.27 takes the shortcuts with the session (an
  // earlier form of the interface) and binds none asked for later alone.
  if (!bus.ask("CreateSession", nullptr,
               [&](sd_bus_message* m) {
                 addPortalString(m, "session_handle_token", sessionToken);
                 addShortcutsOption(m, shortcuts_);
               },
               CallTimeout, created, stopping_) ||
      created.code != 0 || created.sessionHandle.empty()) {
    if (!stopping_) tell(false);
    return;
  }
  bus.sessionHandle = created.sessionHandle;
  // Listening before the binding, so no press is missed.
  sd_bus_slot* activated = nullptr;
  if (sd_bus_match_signal(bus.bus, &activated, PortalName, PortalObjectPath, GlobalShortcuts, "Activated",
                          Bus::onActivated, &bus) < 0) {
    tell(false);
    return;
  }
  Answer bound;
  const bool answered = bus.ask(
      "BindShortcuts",
      [&](sd_bus_message* m) {
        sd_bus_message_append(m, "o", bus.sessionHandle.c_str());
        appendShortcuts(m, shortcuts_);
        sd_bus_message_append(m, "s", "");
      },
      nullptr, BindTimeout, bound, stopping_);
  if (stopping_) {
    sd_bus_slot_unref(activated);
    return;
  }
  const bool ok = answered && bound.code == 0 && allBound(shortcuts_, created, bound);
  tell(ok);
  if (ok) bus.waitUntil([] { return false; }, Clock::time_point::max(), stopping_);
  sd_bus_slot_unref(activated);
}
