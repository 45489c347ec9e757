/*
 * Sets a window's frame by writing the five-word _MOTIF_WM_HINTS property on its X11 window. The
 * two public functions differ only in the words they build; writeFrameHints sends them, and gives
 * up quietly without an X11 connection or the atom.
 */
#include "platform/window_frame_qt.h"

#include <QGuiApplication>
#include <QWidget>
#include <cstdint>
#include <cstdlib>
#include <xcb/xcb.h>

namespace {
// The frame hints' layout: flags, functions, decorations, input mode, status.
constexpr uint32_t HintFunctions = 1 << 0;
constexpr uint32_t HintDecorations = 1 << 1;
constexpr uint32_t FunctionMove = 1 << 2;
constexpr uint32_t FunctionClose = 1 << 5;
constexpr uint32_t DecorBorder = 1 << 1;
constexpr uint32_t DecorTitle = 1 << 3;
constexpr uint32_t DecorMenu = 1 << 4;

xcb_atom_t atomNamed(xcb_connection_t* connection, const char* name, uint16_t length) {
  // The reply call waits for the server's answer. The reply is allocated by xcb and must be freed
  // here, so the atom is copied out first.
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, length, name), nullptr);
  if (!reply) return XCB_ATOM_NONE;
  const xcb_atom_t atom = reply->atom;
  std::free(reply);
  return atom;
}

void writeFrameHints(QWidget& window, const uint32_t (&hints)[5]) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return;
  xcb_connection_t* connection = x11->connection();
  static const char name[] = "_MOTIF_WM_HINTS";
  // The length sent must not count the terminating null, hence the - 1.
  const xcb_atom_t hintsAtom = atomNamed(connection, name, sizeof name - 1);
  if (hintsAtom == XCB_ATOM_NONE) return;
  // winId() creates the native window if there is none yet. Replace mode makes the latest call win
  // over earlier hints.
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()),
                      hintsAtom, hintsAtom, 32, 5, hints);
  // xcb only queues the request; the flush sends it now.
  xcb_flush(connection);
}
}  // namespace

void askFixedDialogFrame(QWidget& dialog, bool closeBox) {
  // The first word says which of the next two count. With a close box they are 4 | 32 = 36 and 2 |
  // 8 | 16 = 26; without one, 4 and 10.
  const uint32_t hints[5] = {HintFunctions | HintDecorations,
                             FunctionMove | (closeBox ? FunctionClose : 0u),
                             DecorBorder | DecorTitle | (closeBox ? DecorMenu : 0u), 0, 0};
  writeFrameHints(dialog, hints);
}

void askFrameHeldInPlace(QWidget& window, bool withTitle) {
  const uint32_t hints[5] = {HintFunctions | HintDecorations, FunctionClose,
                             withTitle ? DecorBorder | DecorTitle | DecorMenu : 0u, 0, 0};
  writeFrameHints(window, hints);
}
