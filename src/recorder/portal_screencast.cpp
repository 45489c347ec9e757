#include "recorder/portal_screencast.h"

#include <systemd/sd-bus.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>

namespace {

const char* const Portal = "org.freedesktop.portal.Desktop";
const char* const PortalPath = "/org/freedesktop/portal/desktop";
const char* const ScreenCast = "org.freedesktop.portal.ScreenCast";
const char* const RequestInterface = "org.freedesktop.portal.Request";
constexpr unsigned SourceMonitor = 1;
constexpr unsigned PersistUntilRevoked = 2;

std::string nextToken() {
  static std::atomic<int> counter{0};
  return "pelorin" + std::to_string(getpid()) + "_" + std::to_string(++counter);
}

// The request object the portal answers on: the caller's unique name with
// its dots as underscores, and the handle token.
std::string requestPath(sd_bus* bus, const std::string& token) {
  const char* unique = nullptr;
  sd_bus_get_unique_name(bus, &unique);
  std::string sender = unique ? unique + 1 : "";
  for (char& c : sender)
    if (c == '.') c = '_';
  return std::string(PortalPath) + "/request/" + sender + "/" + token;
}

// a{sv} entries written into an open array.
void addString(sd_bus_message* m, const char* key, const std::string& value) {
  sd_bus_message_append(m, "{sv}", key, "s", value.c_str());
}
void addUint(sd_bus_message* m, const char* key, unsigned value) {
  sd_bus_message_append(m, "{sv}", key, "u", value);
}
void addBool(sd_bus_message* m, const char* key, bool value) {
  sd_bus_message_append(m, "{sv}", key, "b", static_cast<int>(value));
}

// What the portal said in its Response signal.
struct Answer {
  bool arrived = false;
  unsigned code = 2;
  std::string sessionHandle;
  std::string restoreToken;
  unsigned nodeId = 0;
  bool haveNode = false;
  int width = 0, height = 0;
};

void readStreamProperties(sd_bus_message* m, Answer& answer) {
  if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return;
  while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
    const char* key = nullptr;
    sd_bus_message_read(m, "s", &key);
    if (key && std::strcmp(key, "size") == 0) {
      int w = 0, h = 0;
      if (sd_bus_message_read(m, "v", "(ii)", &w, &h) >= 0) {
        answer.width = w;
        answer.height = h;
      }
    } else {
      sd_bus_message_skip(m, "v");
    }
    sd_bus_message_exit_container(m);
  }
  sd_bus_message_exit_container(m);
}

void readStreams(sd_bus_message* m, Answer& answer) {
  if (sd_bus_message_enter_container(m, 'v', "a(ua{sv})") < 0) return;
  if (sd_bus_message_enter_container(m, 'a', "(ua{sv})") >= 0) {
    while (sd_bus_message_enter_container(m, 'r', "ua{sv}") > 0) {
      unsigned node = 0;
      sd_bus_message_read(m, "u", &node);
      if (!answer.haveNode) {
        answer.nodeId = node;
        answer.haveNode = true;
        readStreamProperties(m, answer);
      } else {
        sd_bus_message_skip(m, "a{sv}");
      }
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
    const std::string name = key ? key : "";
    const char* text = nullptr;
    if (name == "session_handle" && sd_bus_message_read(m, "v", "s", &text) >= 0 && text)
      answer.sessionHandle = text;
    else if (name == "restore_token" && sd_bus_message_read(m, "v", "s", &text) >= 0 && text)
      answer.restoreToken = text;
    else if (name == "streams")
      readStreams(m, answer);
    else
      sd_bus_message_skip(m, "v");
    sd_bus_message_exit_container(m);
  }
  sd_bus_message_exit_container(m);
  return 0;
}

unsigned uintProperty(sd_bus* bus, const char* name, unsigned fallback) {
  unsigned value = fallback;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  if (sd_bus_get_property_trivial(bus, Portal, PortalPath, ScreenCast, name, &error, 'u', &value) < 0)
    value = fallback;
  sd_bus_error_free(&error);
  return value;
}

}  // namespace

struct PortalScreenCast::Bus {
  sd_bus* bus = nullptr;
  std::string sessionHandle;
  ~Bus() {
    if (bus && !sessionHandle.empty())
      sd_bus_call_method(bus, Portal, sessionHandle.c_str(), "org.freedesktop.portal.Session",
                         "Close", nullptr, nullptr, "");
    if (bus) sd_bus_flush_close_unref(bus);
  }

  // Calls `method` with the arguments `fill` appends (the a{sv} options
  // come last and get the handle token), then waits for the Response.
  bool ask(const char* method, const std::function<void(sd_bus_message*)>& fill,
           const std::function<void(sd_bus_message*)>& options, int timeoutMs, Answer& answer,
           std::string& problem) {
    const std::string token = nextToken();
    sd_bus_slot* slot = nullptr;
    if (sd_bus_match_signal(bus, &slot, Portal, requestPath(bus, token).c_str(), RequestInterface,
                            "Response", onResponse, &answer) < 0) {
      problem = tx(portal_texts::CannotListen);
      return false;
    }
    sd_bus_message* call = nullptr;
    if (sd_bus_message_new_method_call(bus, &call, Portal, PortalPath, ScreenCast, method) < 0) {
      sd_bus_slot_unref(slot);
      problem = tx(portal_texts::CannotCall);
      return false;
    }
    if (fill) fill(call);
    sd_bus_message_open_container(call, 'a', "{sv}");
    addString(call, "handle_token", token);
    if (options) options(call);
    sd_bus_message_close_container(call);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const int called = sd_bus_call(bus, call, 0, &error, &reply);
    if (called < 0) problem = tx(portal_texts::CallFailed);
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_message_unref(call);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (called >= 0 && !answer.arrived && std::chrono::steady_clock::now() < until) {
      const int processed = sd_bus_process(bus, nullptr);
      if (processed < 0) break;
      if (processed == 0) sd_bus_wait(bus, 100000);
    }
    sd_bus_slot_unref(slot);
    if (called >= 0 && !answer.arrived) problem = tx(portal_texts::NoAnswer);
    return answer.arrived;
  }
};

PortalScreenCast::PortalScreenCast() : bus_(std::make_unique<Bus>()) {}

PortalScreenCast::~PortalScreenCast() {
  if (stream_.pipeWireFd >= 0) close(stream_.pipeWireFd);
}

PortalOutcome PortalScreenCast::start(const PortalRequest& request) {
  if (sd_bus_open_user(&bus_->bus) < 0) {
    bus_->bus = nullptr;
    error_ = tx(portal_texts::NoSessionBus);
    return PortalOutcome::NoPortal;
  }
  sd_bus* bus = bus_->bus;
  const unsigned version = uintProperty(bus, "version", 0);
  if (version == 0) {
    error_ = tx(portal_texts::NoPortal);
    return PortalOutcome::NoPortal;
  }
  const unsigned cursorModes = uintProperty(bus, "AvailableCursorModes", 1);
  const unsigned cursor = cursorModes & static_cast<unsigned>(request.cursor)
                              ? static_cast<unsigned>(request.cursor)
                              : static_cast<unsigned>(PortalCursor::Hidden);

  const auto refusedOrFailed = [this](const Answer& answer, const char*) {
    if (answer.code == 1) {
      error_ = tx(portal_texts::UserRefused);
      return PortalOutcome::Refused;
    }
    error_ = tx(portal_texts::PortalRefused);
    return PortalOutcome::Failed;
  };

  Answer created;
  const std::string sessionToken = nextToken();
  if (!bus_->ask("CreateSession", nullptr,
                 [&](sd_bus_message* m) { addString(m, "session_handle_token", sessionToken); },
                 10000, created, error_))
    return PortalOutcome::Failed;
  if (created.code != 0 || created.sessionHandle.empty()) return refusedOrFailed(created, "CreateSession");
  bus_->sessionHandle = created.sessionHandle;
  const char* session = bus_->sessionHandle.c_str();

  Answer selected;
  if (!bus_->ask("SelectSources", [&](sd_bus_message* m) { sd_bus_message_append(m, "o", session); },
                 [&](sd_bus_message* m) {
                   addUint(m, "types", SourceMonitor);
                   addBool(m, "multiple", false);
                   if (cursorModes > 1) addUint(m, "cursor_mode", cursor);
                   if (version >= 4) {
                     addUint(m, "persist_mode", PersistUntilRevoked);
                     if (!request.restoreToken.empty()) addString(m, "restore_token", request.restoreToken);
                   }
                 },
                 10000, selected, error_))
    return PortalOutcome::Failed;
  if (selected.code != 0) return refusedOrFailed(selected, "SelectSources");

  Answer started;
  if (!bus_->ask("Start", [&](sd_bus_message* m) { sd_bus_message_append(m, "os", session, ""); },
                 nullptr, request.answerTimeoutMs, started, error_))
    return PortalOutcome::Failed;
  if (started.code != 0) return refusedOrFailed(started, "Start");
  if (!started.haveNode) {
    error_ = tx(portal_texts::NoStream);
    return PortalOutcome::Failed;
  }

  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  int fd = -1;
  if (sd_bus_call_method(bus, Portal, PortalPath, ScreenCast, "OpenPipeWireRemote", &error, &reply,
                         "oa{sv}", session, 0) < 0 ||
      sd_bus_message_read(reply, "h", &fd) < 0 || fd < 0) {
    error_ = tx(portal_texts::NoPipeWire);
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    return PortalOutcome::Failed;
  }
  stream_.pipeWireFd = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  sd_bus_error_free(&error);
  sd_bus_message_unref(reply);
  stream_.nodeId = started.nodeId;
  stream_.width = started.width;
  stream_.height = started.height;
  stream_.restoreToken = started.restoreToken;
  stream_.cursorEmbedded = cursor == static_cast<unsigned>(PortalCursor::Embedded);
  return PortalOutcome::Started;
}

bool portalScreenCastAvailable() {
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return false;
  const bool present = uintProperty(bus, "version", 0) > 0;
  sd_bus_flush_close_unref(bus);
  return present;
}
