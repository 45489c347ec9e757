/*
 * Listens for F8 and F9 on an X connection of its own, served by one thread. start() finds the key
 * codes, grabs them on the root window and only then launches listen(), which answers each key
 * event with a decision to keep it or pass it on. stop() sets a flag, joins the thread and drops
 * the connection, whose destructor releases the grabs. The handlers run on that thread, so they
 * must not call start() or stop(), which would make it join itself.
 */
#include "recorder/global_keys.h"

#include <poll.h>

#include <cstdlib>
#include <vector>

#include <xcb/xcb.h>

namespace {

constexpr uint32_t KeysymF8 = 0xffc5;
constexpr uint32_t KeysymF9 = 0xffc6;
// Caps Lock and Num Lock must not keep the keys from working.
constexpr uint16_t LockCombinations[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                         XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

// Every key code that gives `keysym` in the keyboard's mapping.
std::vector<xcb_keycode_t> keyCodesOf(xcb_connection_t* xcb, uint32_t keysym) {
  const xcb_setup_t* setup = xcb_get_setup(xcb);
  const int first = setup->min_keycode;
  const int count = setup->max_keycode - setup->min_keycode + 1;
  std::vector<xcb_keycode_t> codes;
  xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
      xcb, xcb_get_keyboard_mapping(xcb, static_cast<xcb_keycode_t>(first), static_cast<uint8_t>(count)),
      nullptr);
  // Without a mapping the list stays empty, which grab() reports as a failure.
  if (!reply) return codes;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
  const int perCode = reply->keysyms_per_keycode;
  // The reply is a table with perCode keysyms for each key code. The break lists a code once even
  // if the keysym stands in several of its columns.
  for (int code = 0; code < count; ++code)
    for (int column = 0; column < perCode; ++column)
      if (syms[code * perCode + column] == keysym) {
        codes.push_back(static_cast<xcb_keycode_t>(first + code));
        break;
      }
  std::free(reply);
  return codes;
}

}  // namespace

struct GlobalKeys::Connection {
  xcb_connection_t* xcb = nullptr;
  xcb_window_t root = 0;
  std::vector<xcb_keycode_t> f8, f9;

  // Also runs when start() gives up halfway, so grabs that did succeed are released then too.
  ~Connection() {
    if (!xcb) return;
    for (const std::vector<xcb_keycode_t>* codes : {&f8, &f9})
      for (xcb_keycode_t code : *codes)
        for (uint16_t modifiers : LockCombinations) xcb_ungrab_key(xcb, code, root, modifiers);
    xcb_flush(xcb);
    xcb_disconnect(xcb);
  }

  // Grabs every code with every lock combination; false when one is taken.
  bool grab(const std::vector<xcb_keycode_t>& codes) {
    // All requests are sent before the first answer is awaited, which saves a round trip for each:
    // one key code with four lock combinations makes four requests. The checking goes on after a
    // failure so that each error is collected and freed.
    std::vector<xcb_void_cookie_t> cookies;
    for (xcb_keycode_t code : codes)
      for (uint16_t modifiers : LockCombinations)
        // The keyboard freezes at a press until we say whether we keep it.
        cookies.push_back(xcb_grab_key_checked(xcb, 1, root, modifiers, code,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC));
    bool all = !codes.empty();
    for (xcb_void_cookie_t cookie : cookies)
      if (xcb_generic_error_t* error = xcb_request_check(xcb, cookie)) {
        std::free(error);
        all = false;
      }
    return all;
  }

  bool contains(const std::vector<xcb_keycode_t>& codes, xcb_keycode_t code) const {
    for (xcb_keycode_t c : codes)
      if (c == code) return true;
    return false;
  }
};

GlobalKeys::GlobalKeys() = default;

GlobalKeys::~GlobalKeys() { stop(); }

bool GlobalKeys::start(Handlers handlers) {
  stop();
  auto connection = std::make_unique<Connection>();
  xcb_connection_t* xcb = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(xcb)) {
    xcb_disconnect(xcb);
    return false;
  }
  connection->xcb = xcb;
  connection->root = xcb_setup_roots_iterator(xcb_get_setup(xcb)).data->root;
  connection->f8 = keyCodesOf(xcb, KeysymF8);
  connection->f9 = keyCodesOf(xcb, KeysymF9);
  if (!connection->grab(connection->f8) || !connection->grab(connection->f9)) return false;
  // The handlers and the connection must be in place before the thread starts, because listen()
  // reads them without a lock.
  handlers_ = std::move(handlers);
  connection_ = std::move(connection);
  stopping_ = false;
  try {
    thread_ = std::thread([this] { listen(); });
  } catch (...) {
    connection_.reset();
    return false;
  }
  return true;
}

void GlobalKeys::stop() {
  stopping_ = true;
  // The thread has to be finished before the connection goes, since listen() uses it until it
  // returns.
  if (thread_.joinable()) thread_.join();
  connection_.reset();
}

void GlobalKeys::listen() {
  xcb_connection_t* xcb = connection_->xcb;
  pollfd watch{xcb_get_file_descriptor(xcb), POLLIN, 0};
  while (!stopping_) {
    // Events already queued inside xcb do not make the socket readable, so the queue is emptied
    // before waiting in poll().
    xcb_generic_event_t* event = xcb_poll_for_event(xcb);
    if (!event) {
      if (xcb_connection_has_error(xcb)) return;
      poll(&watch, 1, 50);  // wakes now and then to notice stop()
      continue;
    }
    // The top bit only marks events sent by another client, so it is masked off.
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
      const auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
      const bool press = type == XCB_KEY_PRESS;
      bool keep = true;
      if (connection_->contains(connection_->f8, key->detail)) {
        // A release is always kept; a press is kept only if takeF8 is set and agrees. F9 keeps the
        // default of true.
        keep = !press || (handlers_.takeF8 && handlers_.takeF8());
        if (press && keep && handlers_.f8) handlers_.f8();
      } else if (press && connection_->contains(connection_->f9, key->detail) && handlers_.f9) {
        handlers_.f9();
      }
      // The synchronous grab holds the keyboard frozen until this answer, and the flush sends it
      // at once; without them the whole desktop's keyboard would stay stuck. Replay gives the
      // press to the focused window.
      xcb_allow_events(xcb, keep ? XCB_ALLOW_ASYNC_KEYBOARD : XCB_ALLOW_REPLAY_KEYBOARD, key->time);
      xcb_flush(xcb);
    }
    std::free(event);
  }
}
