/*
 * Decides from the environment whether the session is Wayland, then probes DISPLAY by opening and
 * closing one X connection.
 */
#include "recorder/display_session.h"

#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

#include "common/text.h"
#include "common/translation.h"

bool isWaylandSession(const char* sessionType, const char* waylandDisplay) {
  // Either sign is enough; an empty WAYLAND_DISPLAY counts as unset.
  return (sessionType && std::strcmp(sessionType, "wayland") == 0) ||
         (waylandDisplay && *waylandDisplay);
}

DisplaySession detectDisplaySession() {
  DisplaySession session;
  session.wayland = isWaylandSession(std::getenv("XDG_SESSION_TYPE"), std::getenv("WAYLAND_DISPLAY"));
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    session.x11Problem = session.wayland ? tx(recorder_texts::NoXServerWayland) : tx(recorder_texts::NoDisplay);
    return session;
  }
  // xcb_connect returns an object even when it fails, so the error has to be asked for and the
  // connection released in both cases.
  xcb_connection_t* xcb = xcb_connect(display, nullptr);
  session.x11Server = xcb_connection_has_error(xcb) == 0;
  xcb_disconnect(xcb);
  if (!session.x11Server) session.x11Problem = format(tx(recorder_texts::CannotConnect), display);
  return session;
}

std::string noXServerText(const DisplaySession& session) {
  return format(tx(recorder_texts::NoXServer), session.x11Problem.c_str());
}
