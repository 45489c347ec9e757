/*
 * Finds out whether a window could open by really connecting to the display servers named in the
 * environment and closing the connection again. QT_QPA_PLATFORM decides which servers are tried;
 * without it Wayland comes first, then X11, and one answer is enough. Only when none answers is a
 * reason chosen for the message.
 */
#include "platform/display_check.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include "common/text.h"
#include "common/translation.h"

namespace {
std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// `display` must not be empty, since its first character is read; displayProblem checks that
// before calling.
bool waylandAnswers(const std::string& display) {
  // WAYLAND_DISPLAY is a socket name in XDG_RUNTIME_DIR, or a full path.
  std::string path = display;
  if (path.front() != '/') {
    std::string runtime = variable("XDG_RUNTIME_DIR");
    if (runtime.empty()) return false;
    path = runtime + "/" + display;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The terminating zero must fit as well, so a path exactly as long as sun_path is refused.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

bool x11Answers(const std::string& display) {
  // xcb_connect gives an object even when connecting fails, so the error check decides, and a
  // failed connection still has to be disconnected to free it.
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  bool connected = connection && !xcb_connection_has_error(connection);
  if (connection) xcb_disconnect(connection);
  return connected;
}
}  // namespace

std::string displayProblem() {
  const std::string platform = variable("QT_QPA_PLATFORM");
  const std::string wayland = variable("WAYLAND_DISPLAY");
  const std::string x11 = variable("DISPLAY");
  const bool wantsWayland = platform.rfind("wayland", 0) == 0;
  const bool wantsX11 = platform.rfind("xcb", 0) == 0;
  // Platforms such as offscreen draw without any display.
  if (!platform.empty() && !wantsWayland && !wantsX11) return "";
  if (!wantsX11 && !wayland.empty() && waylandAnswers(wayland)) return "";
  if (!wantsWayland && !x11.empty() && x11Answers(x11)) return "";
  if (wantsWayland)
    return wayland.empty() ? std::string(tx("WAYLAND_DISPLAY is not set"))
                           : format(tx("cannot connect to WAYLAND_DISPLAY=%s"), wayland.c_str());
  // With no platform chosen and both servers failing, the X11 reason is the one given.
  if (!x11.empty()) return format(tx("cannot connect to DISPLAY=%s"), x11.c_str());
  if (!wayland.empty() && !wantsX11)
    return format(tx("cannot connect to WAYLAND_DISPLAY=%s"), wayland.c_str());
  return tx("DISPLAY is not set");
}
