/*
 * Runs the screen-cast handshake with the desktop portal as a blocking sequence on one bus
 * connection: CreateSession, SelectSources, Start, then OpenPipeWireRemote. The first three go
 * through Bus::ask, which sends the call and pumps the bus until onResponse has filled an Answer.
 * start() checks the code of each answer, takes the session handle from the first and the node
 * from the third, and gathers the result in stream_. The order is fixed, since the later calls
 * name the session that the first one returned.
 */
#include "recorder/portal_screencast.h"

#include <systemd/sd-bus.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>

#include "recorder/portal_request.h"

namespace {

const char* const ScreenCast = "org.freedesktop.portal.ScreenCast";
constexpr unsigned SourceMonitor = 1;
constexpr unsigned PersistUntilRevoked = 2;

// What the portal said in its Response signal.
struct Answer {
  bool arrived = false;
  // Neither success (0) nor the user's refusal (1), so an answer whose code cannot be read counts
  // as a failure.
  unsigned code = 2;
  std::string sessionHandle;
  std::string restoreToken;
  unsigned nodeId = 0;
  // Tells a stream that was listed apart from the default nodeId of 0.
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
      // A value must be consumed before its entry can be left, so unknown keys are skipped rather
      // than ignored.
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
      // Only the first stream counts: with nodes 42 and 57 listed, nodeId stays 42 and the second
      // one's properties are skipped.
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

// Called from sd_bus_process inside Bus::ask, with that call's Answer as userdata. `arrived` is
// set before anything is parsed, so even a malformed answer ends the wait. Strings are copied
// because the message owns the text.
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
  return portalUintProperty(bus, ScreenCast, name, fallback);
}

}  // namespace

struct PortalScreenCast::Bus {
  sd_bus* bus = nullptr;
  std::string sessionHandle;
  // The session is closed while the connection is still open. A handle is stored as soon as
  // CreateSession succeeds, so a start() that fails later is cleaned up here too.
  ~Bus() {
    if (bus && !sessionHandle.empty())
      sd_bus_call_method(bus, PortalName, sessionHandle.c_str(), PortalSessionInterface,
                         "Close", nullptr, nullptr, "");
    if (bus) sd_bus_flush_close_unref(bus);
  }

  // Calls `method` with the arguments `fill` appends (the a{sv} options
  // come last and get the handle token), then waits for the Response.
  bool ask(const char* method, const std::function<void(sd_bus_message*)>& fill,
           const std::function<void(sd_bus_message*)>& options, int timeoutMs, Answer& answer,
           std::string& problem) {
    const std::string token = nextPortalToken();
    sd_bus_slot* slot = nullptr;
    // Listening starts before the call is sent: the path follows from the token, and a quick
    // Response would otherwise be missed.
    if (sd_bus_match_signal(bus, &slot, PortalName, portalRequestPath(bus, token).c_str(), PortalRequestInterface,
                            "Response", onResponse, &answer) < 0) {
      problem = tx(portal_texts::CannotListen);
      return false;
    }
    sd_bus_message* call = nullptr;
    if (sd_bus_message_new_method_call(bus, &call, PortalName, PortalObjectPath, ScreenCast, method) < 0) {
      sd_bus_slot_unref(slot);
      problem = tx(portal_texts::CannotCall);
      return false;
    }
    if (fill) fill(call);
    sd_bus_message_open_container(call, 'a', "{sv}");
    addPortalString(call, "handle_token", token);
    if (options) options(call);
    sd_bus_message_close_container(call);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // The reply only acknowledges the call and is not read; the real answer is the Response
    // signal. A signal that comes in meanwhile is queued for sd_bus_process below.
    const int called = sd_bus_call(bus, call, 0, &error, &reply);
    if (called < 0) problem = tx(portal_texts::CallFailed);
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_message_unref(call);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (called >= 0 && !answer.arrived && std::chrono::steady_clock::now() < until) {
      const int processed = sd_bus_process(bus, nullptr);
      if (processed < 0) break;
      // Sleeps only when nothing was left to process, for at most 100 ms, so the deadline is
      // checked again soon after it passes.
      if (processed == 0) sd_bus_wait(bus, 100000);
    }
    // Ends the subscription before the caller's Answer goes out of scope, as onResponse writes
    // through a pointer to it.
    sd_bus_slot_unref(slot);
    if (called >= 0 && !answer.arrived) problem = tx(portal_texts::NoAnswer);
    // True means that a Response came, whatever it said; callers still have to check the code.
    return answer.arrived;
  }
};

PortalScreenCast::PortalScreenCast() : bus_(std::make_unique<Bus>()) {}

// The descriptor is closed here first; the session follows when bus_ is destroyed after this body.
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
  // The modes are bits: 3 & Embedded (2) keeps Embedded, while 1 & 2 is 0 and falls back to
  // Hidden.
  const unsigned cursor = cursorModes & static_cast<unsigned>(request.cursor)
                              ? static_cast<unsigned>(request.cursor)
                              : static_cast<unsigned>(PortalCursor::Hidden);

  // Only code 1 is reported as the user's refusal. Code 0 without a session handle also ends up as
  // Failed.
  const auto refusedOrFailed = [this](const Answer& answer, const char*) {
    if (answer.code == 1) {
      error_ = tx(portal_texts::UserRefused);
      return PortalOutcome::Refused;
    }
    error_ = tx(portal_texts::PortalRefused);
    return PortalOutcome::Failed;
  };

  Answer created;
  const std::string sessionToken = nextPortalToken();
  if (!bus_->ask("CreateSession", nullptr,
                 [&](sd_bus_message* m) { addPortalString(m, "session_handle_token", sessionToken); },
                 10000, created, error_))
    return PortalOutcome::Failed;
  if (created.code != 0 || created.sessionHandle.empty()) return refusedOrFailed(created, "CreateSession");
  bus_->sessionHandle = created.sessionHandle;
  // Points into the stored handle, which must stay unchanged until the last call below.
  const char* session = bus_->sessionHandle.c_str();

  Answer selected;
  if (!bus_->ask("SelectSources", [&](sd_bus_message* m) { sd_bus_message_append(m, "o", session); },
                 [&](sd_bus_message* m) {
                   addPortalUint(m, "types", SourceMonitor);
                   addPortalBool(m, "multiple", false);
                   if (cursorModes > 1) addPortalUint(m, "cursor_mode", cursor);
                   if (version >= 4) {
                     addPortalUint(m, "persist_mode", PersistUntilRevoked);
                     if (!request.restoreToken.empty()) addPortalString(m, "restore_token", request.restoreToken);
                   }
                 },
                 10000, selected, error_))
    return PortalOutcome::Failed;
  if (selected.code != 0) return refusedOrFailed(selected, "SelectSources");

  Answer started;
  // This step waits for the user in the dialog, hence the request's own timeout instead of the 10
  // seconds above.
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
  // The final 0 is the number of entries in the options array.
  if (sd_bus_call_method(bus, PortalName, PortalObjectPath, ScreenCast, "OpenPipeWireRemote", &error, &reply,
                         "oa{sv}", session, 0) < 0 ||
      sd_bus_message_read(reply, "h", &fd) < 0 || fd < 0) {
    error_ = tx(portal_texts::NoPipeWire);
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    return PortalOutcome::Failed;
  }
  // The descriptor read from the reply belongs to the message and is closed with it, so it is
  // duplicated before the unref. The copy gets number 3 or higher, clear of the standard streams.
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

// Reads just the version property over a connection of its own; no session is created, so no
// dialog appears.
bool portalScreenCastAvailable() {
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return false;
  const bool present = uintProperty(bus, "version", 0) > 0;
  sd_bus_flush_close_unref(bus);
  return present;
}
