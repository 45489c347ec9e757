// A session bus of the test's own (dbus-daemon), and a stand-in desktop
// portal on it that offers org.freedesktop.portal.GlobalShortcuts, or not:
// it answers CreateSession and BindShortcuts as the portal does, keeps what
// it was asked, sends Activated when the test presses a shortcut and notes
// the sessions closed.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_environment.h"

// Runs the GlobalShortcuts side of a desktop portal inside the test process, on a bus separate
// from the desktop's. One object starts the daemon and publishes its address; the other connects
// to that address from a thread of its own, which does all the D-Bus work in a poll loop. Calls
// from the client under test are dispatched there, recorded in a structure shared under a mutex,
// and then answered. In the other direction the test queues presses under the same mutex and wakes
// the loop through an eventfd. The daemon has to be up before the portal object is constructed,
// since a failed connection is not retried.
extern char** environ;

// dbus-daemon on a socket in a folder of its own; DBUS_SESSION_BUS_ADDRESS
// names it while the object lives.
class PrivateSessionBus {
public:
  PrivateSessionBus() {
    address_ = "unix:path=" + folder_ / "bus";
    const std::string addressOption = "--address=" + address_;
    std::vector<char*> argv = {const_cast<char*>("dbus-daemon"), const_cast<char*>("--session"),
                               const_cast<char*>("--nofork"), const_cast<char*>(addressOption.c_str()), nullptr};
    // Its complaints about the file limit (as root in a container) stay out
    // of the test's output.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // A failed spawn may leave pid_ unspecified, so it is set back to -1; the wait below,
    // running() and the destructor all take that to mean there is no child.
    if (posix_spawnp(&pid_, "dbus-daemon", &quiet, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&quiet);
    // The daemon needs a moment to create its socket, so it is tried up to 200 times, 50 ms apart:
    // about 10 s at most. Running out is not reported here; running() tells.
    for (int i = 0; i < 200 && pid_ > 0 && !answers(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    environment_.set("DBUS_SESSION_BUS_ADDRESS", address_);
  }
  ~PrivateSessionBus() {
    if (pid_ <= 0) return;
    // The daemon is stopped and reaped before the members go, so its socket folder is still there
    // while it shuts down.
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  bool running() const { return pid_ > 0 && answers(); }
  const std::string& address() const { return address_; }

private:
  // Tries a throwaway connection: starting one fails while nothing listens on the socket. This
  // also works before the environment variable is set, because the address is given directly.
  bool answers() const {
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0) return false;
    sd_bus_set_address(bus, address_.c_str());
    sd_bus_set_bus_client(bus, 1);
    const bool up = sd_bus_start(bus) >= 0;
    sd_bus_flush_close_unref(bus);
    return up;
  }
  TempFolder folder_;
  std::string address_;
  pid_t pid_ = -1;
  ScopedEnvironment environment_;
};

class FakeShortcutsPortal {
public:
  // Copied at construction and read by the serving thread without a lock, so it stays fixed for
  // the portal's life.
  struct Behaviour {
    bool offersShortcuts = true;  // false: a portal without the interface
    unsigned bindAnswer = 0;      // the Response code of BindShortcuts
    bool listsBound = true;       // its answer lists the shortcuts bound
  };
  // trigger holds the client's preferred_trigger, which respond() hands back as
  // trigger_description.
  struct BoundShortcut {
    std::string id, description, trigger;
    bool operator==(const BoundShortcut&) const = default;
  };
  // What the portal was asked, read under lock() or through waitFor().
  struct Seen {
    std::vector<std::string> sessions;  // made by CreateSession
    std::vector<BoundShortcut> sessionShortcuts;  // given with CreateSession
    std::vector<BoundShortcut> bound;   // asked for by BindShortcuts
    std::string bindSession;
    std::vector<std::string> closed;    // sessions closed by their owner
  };

  FakeShortcutsPortal(const std::string& address, Behaviour behaviour) : behaviour_(behaviour) {
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Started in the body, not in the initialiser list: thread_ is declared before the mutex, the
    // condition variable and ready_, which serve() uses at once.
    thread_ = std::thread([this, address] { serve(address); });
    std::unique_lock lock(mutex_);
    // Returns as soon as serve() reports success or failure, so a test can call ready() straight
    // after construction.
    changed_.wait_for(lock, std::chrono::seconds(20), [this] { return ready_ != 0; });
  }
  ~FakeShortcutsPortal() {
    // The flag is set before the wake-up so that the loop sees it when poll() returns. The eventfd
    // is closed only after the join, as the thread still polls and reads it.
    stopping_ = true;
    poke();
    thread_.join();
    close(wake_);
  }
  bool ready() const { return ready_ > 0; }

  // Waits up to 20 s for `done`, which reads what was seen.
  bool waitFor(const std::function<bool(const Seen&)>& done) {
    std::unique_lock lock(mutex_);
    // The predicate runs with mutex_ held, so it must not call seen() or press(), which lock the
    // same mutex. It is also checked before the first wait, so something already seen returns at
    // once.
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return done(seen_); });
  }
  Seen seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

  // Sends Activated for `id` on `session` (empty: the last one made).
  void press(const std::string& id, const std::string& session = "") {
    {
      std::lock_guard lock(mutex_);
      // An empty session is resolved now, not when the signal goes out, so a session created in
      // between does not receive this press.
      presses_.push_back({session.empty() && !seen_.sessions.empty() ? seen_.sessions.back() : session, id});
    }
    poke();
  }

private:
  static constexpr const char* Path = "/org/freedesktop/portal/desktop";
  static constexpr const char* Shortcuts = "org.freedesktop.portal.GlobalShortcuts";

  // Several pokes before the loop reads merge into one wake-up; nothing is lost, since
  // sendPresses() takes the whole queue.
  void poke() {
    const uint64_t one = 1;
    if (write(wake_, &one, sizeof one) < 0) std::perror("fake portal");
  }

  void serve(const std::string& address) {
    sd_bus* bus = nullptr;
    sd_bus_slot* object = nullptr;
    sd_bus_slot* sessions = nullptr;
    // The chain stops at the first failure, leaving later pointers null. Nothing is dispatched
    // before sd_bus_process() runs below, so a call that arrives once the name is taken but before
    // the objects are added still finds its handler.
    bool up = sd_bus_new(&bus) >= 0 && sd_bus_set_address(bus, address.c_str()) >= 0 &&
              sd_bus_set_bus_client(bus, 1) >= 0 && sd_bus_start(bus) >= 0 &&
              sd_bus_request_name(bus, "org.freedesktop.portal.Desktop", 0) >= 0 &&
              sd_bus_add_object(bus, &object, Path, &FakeShortcutsPortal::onPortal, this) >= 0 &&
              sd_bus_add_fallback(bus, &sessions, "/org/freedesktop/portal/desktop/session",
                                  &FakeShortcutsPortal::onSession, this) >= 0;
    bus_ = bus;
    {
      std::lock_guard lock(mutex_);
      ready_ = up ? 1 : -1;
    }
    changed_.notify_all();
    while (up && !stopping_) {
      sendPresses();
      const int processed = sd_bus_process(bus, nullptr);
      if (processed < 0) break;
      // One call handles at most one message, and more may already be read into sd-bus's own queue
      // where poll() cannot see them; the loop therefore sleeps only once nothing is left to
      // process.
      if (processed > 0) continue;
      pollfd watch[2] = {{sd_bus_get_fd(bus), static_cast<short>(sd_bus_get_events(bus)), 0}, {wake_, POLLIN, 0}};
      // The result is not needed, as the loop checks everything again. The 200 ms limit bounds how
      // long any change goes unnoticed.
      poll(watch, 2, 200);
      uint64_t count = 0;
      // Reading resets the eventfd's counter; otherwise poll() would return at once from then on.
      // The descriptor is non-blocking, so this also returns when it was the bus that ended the
      // wait.
      if (read(wake_, &count, sizeof count) < 0) count = 0;
    }
    sd_bus_slot_unref(object);
    sd_bus_slot_unref(sessions);
    if (bus) sd_bus_flush_close_unref(bus);
  }

  void sendPresses() {
    std::deque<std::pair<std::string, std::string>> presses;
    {
      std::lock_guard lock(mutex_);
      // The queue is taken in one swap, so the mutex is not held while signals are sent.
      presses.swap(presses_);
    }
    // The cast matters because "t" takes a 64-bit variadic argument. The final 0 is the entry
    // count of an empty a{sv}.
    for (const auto& [session, id] : presses)
      sd_bus_emit_signal(bus_, Path, Shortcuts, "Activated", "osta{sv}", session.c_str(), id.c_str(),
                         static_cast<uint64_t>(1000), 0);
  }

  template <typename F>
  void note(F change) {
    {
      std::lock_guard lock(mutex_);
      change(seen_);
    }
    // Notified after the lock is released, so a woken waitFor() can take the mutex straight away.
    changed_.notify_all();
  }

  // The request and session objects the portal names: the caller's unique
  // name without its colon, dots as underscores, then the caller's token.
  static std::string objectPath(sd_bus_message* m, const char* kind, const std::string& token) {
    // The +1 skips the colon: sender ":1.42" with kind "request" and token "t" gives
    // /org/freedesktop/portal/desktop/request/1_42/t.
    std::string sender = sd_bus_message_get_sender(m) + 1;
    for (char& c : sender)
      if (c == '.') c = '_';
    return std::string(Path) + "/" + kind + "/" + sender + "/" + token;
  }

  // An a(sa{sv}) of shortcuts, as BindShortcuts takes them.
  static std::vector<BoundShortcut> readShortcuts(sd_bus_message* m) {
    std::vector<BoundShortcut> shortcuts;
    if (sd_bus_message_enter_container(m, 'a', "(sa{sv})") < 0) return shortcuts;
    while (sd_bus_message_enter_container(m, 'r', "sa{sv}") > 0) {
      const char* id = nullptr;
      sd_bus_message_read(m, "s", &id);
      const auto properties = readOptions(m);
      // The strings read point into the message, so they are copied here; a missing property
      // becomes an empty string.
      shortcuts.push_back({id ? id : "", option(properties, "description"), option(properties, "preferred_trigger")});
      sd_bus_message_exit_container(m);
    }
    sd_bus_message_exit_container(m);
    return shortcuts;
  }

  // The string options of an a{sv}, and the shortcuts among them.
  static std::vector<std::pair<std::string, std::string>> readOptions(sd_bus_message* m,
                                                                      std::vector<BoundShortcut>* shortcuts = nullptr) {
    std::vector<std::pair<std::string, std::string>> options;
    if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return options;
    while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
      const char* key = nullptr;
      const char* value = nullptr;
      sd_bus_message_read(m, "s", &key);
      // Each branch has to consume exactly one variant, or leaving the entry fails. A variant of
      // another type fails to open without being consumed, so the next branch can still try it,
      // and the last one skips it. The nested readShortcuts() passes no list, so the recursion
      // ends there.
      if (shortcuts && key && std::strcmp(key, "shortcuts") == 0 &&
          sd_bus_message_enter_container(m, 'v', "a(sa{sv})") >= 0) {
        *shortcuts = readShortcuts(m);
        sd_bus_message_exit_container(m);
      } else if (sd_bus_message_read(m, "v", "s", &value) >= 0 && key && value)
        options.emplace_back(key, value);
      else
        sd_bus_message_skip(m, "v");
      sd_bus_message_exit_container(m);
    }
    sd_bus_message_exit_container(m);
    return options;
  }

  static std::string option(const std::vector<std::pair<std::string, std::string>>& options, const char* key) {
    for (const auto& [name, value] : options)
      if (name == key) return value;
    return "";
  }

  // Returns the request's path first, then sends the Response signal on that path. An empty
  // session selects the BindShortcuts form of the results, with a shortcuts entry even when the
  // list is empty; otherwise they carry session_handle.
  void respond(sd_bus_message* m, const std::string& request, unsigned code, const std::string& session,
               const std::vector<BoundShortcut>& bound = {}) {
    sd_bus_reply_method_return(m, "o", request.c_str());
    sd_bus_message* signal = nullptr;
    sd_bus_message_new_signal(bus_, &signal, request.c_str(), "org.freedesktop.portal.Request", "Response");
    sd_bus_message_append(signal, "u", code);
    sd_bus_message_open_container(signal, 'a', "{sv}");
    if (!session.empty()) sd_bus_message_append(signal, "{sv}", "session_handle", "s", session.c_str());
    if (session.empty()) {
      // Opened by hand because the number of shortcuts is known only at run time. Entry, variant
      // and array are closed in reverse below, before the outer a{sv}.
      sd_bus_message_open_container(signal, 'e', "sv");
      sd_bus_message_append(signal, "s", "shortcuts");
      sd_bus_message_open_container(signal, 'v', "a(sa{sv})");
      sd_bus_message_open_container(signal, 'a', "(sa{sv})");
      for (const BoundShortcut& shortcut : bound)
        sd_bus_message_append(signal, "(sa{sv})", shortcut.id.c_str(), 2, "description", "s",
                              shortcut.description.c_str(), "trigger_description", "s", shortcut.trigger.c_str());
      sd_bus_message_close_container(signal);
      sd_bus_message_close_container(signal);
      sd_bus_message_close_container(signal);
    }
    sd_bus_message_close_container(signal);
    sd_bus_send(bus_, signal, nullptr);
    sd_bus_message_unref(signal);
  }

  void createSession(sd_bus_message* m) {
    std::vector<BoundShortcut> shortcuts;
    const auto options = readOptions(m, &shortcuts);
    const std::string session = objectPath(m, "session", option(options, "session_handle_token"));
    // Recorded before answering, so once the client has its reply the test already finds the
    // session in seen(). Sessions accumulate, while sessionShortcuts keeps only the latest call's.
    note([&](Seen& seen) {
      seen.sessions.push_back(session);
      seen.sessionShortcuts = shortcuts;
    });
    respond(m, objectPath(m, "request", option(options, "handle_token")), 0, session);
  }

  void bindShortcuts(sd_bus_message* m) {
    const char* session = nullptr;
    sd_bus_message_read(m, "o", &session);
    const std::vector<BoundShortcut> shortcuts = readShortcuts(m);
    const char* parent = nullptr;
    // The parent window is unused but must be read: arguments come in order, and the options
    // follow it.
    sd_bus_message_read(m, "s", &parent);
    const auto options = readOptions(m);
    note([&](Seen& seen) {
      seen.bound = shortcuts;
      seen.bindSession = session ? session : "";
    });
    respond(m, objectPath(m, "request", option(options, "handle_token")), behaviour_.bindAnswer, "",
            behaviour_.listsBound && behaviour_.bindAnswer == 0 ? shortcuts : std::vector<BoundShortcut>{});
  }

  // Returning 0 leaves the message to sd-bus's further handling; a positive value marks it as
  // dealt with.
  static int onPortal(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto& self = *static_cast<FakeShortcutsPortal*>(userdata);
    const char* interface = sd_bus_message_get_interface(m);
    const char* member = sd_bus_message_get_member(m);
    if (!interface || !member || !sd_bus_message_is_method_call(m, nullptr, nullptr)) return 0;
    const bool shortcuts = self.behaviour_.offersShortcuts;
    // A client can ask for the interface's version to learn whether it is offered. Without
    // shortcuts, this and the method calls get the same unknown-interface error.
    if (std::strcmp(interface, "org.freedesktop.DBus.Properties") == 0 && std::strcmp(member, "Get") == 0) {
      const char* asked = nullptr;
      const char* property = nullptr;
      sd_bus_message_read(m, "ss", &asked, &property);
      if (shortcuts && asked && property && std::strcmp(asked, Shortcuts) == 0 && std::strcmp(property, "version") == 0)
        return sd_bus_reply_method_return(m, "v", "u", 1u);
      return sd_bus_reply_method_errorf(m, SD_BUS_ERROR_UNKNOWN_INTERFACE, "no such interface");
    }
    if (!shortcuts || std::strcmp(interface, Shortcuts) != 0)
      return sd_bus_reply_method_errorf(m, SD_BUS_ERROR_UNKNOWN_INTERFACE, "no such interface");
    if (std::strcmp(member, "CreateSession") == 0) self.createSession(m);
    else if (std::strcmp(member, "BindShortcuts") == 0) self.bindShortcuts(m);
    else return sd_bus_reply_method_errorf(m, SD_BUS_ERROR_UNKNOWN_METHOD, "not offered");
    return 1;
  }

  static int onSession(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto& self = *static_cast<FakeShortcutsPortal*>(userdata);
    const char* member = sd_bus_message_get_member(m);
    if (!member || std::strcmp(member, "Close") != 0) return 0;
    // The handler is registered for the whole subtree, so the path is what tells which session was
    // closed.
    const std::string path = sd_bus_message_get_path(m);
    self.note([&](Seen& seen) { seen.closed.push_back(path); });
    if (sd_bus_message_get_expect_reply(m)) sd_bus_reply_method_return(m, "");
    return 1;
  }

  Behaviour behaviour_;
  // Used on the serving thread only, by sendPresses() and by respond() from within the handlers.
  sd_bus* bus_ = nullptr;
  int wake_ = -1;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  // Guards seen_ and presses_, and the change of ready_ that the constructor waits for.
  std::mutex mutex_;
  std::condition_variable changed_;
  // 0 until serve() has finished setting up, then 1 for success or -1 for failure.
  int ready_ = 0;
  Seen seen_;
  // Pairs of session path and shortcut id, in the order pressed.
  std::deque<std::pair<std::string, std::string>> presses_;
};
