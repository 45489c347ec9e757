/* A key press for KWin with its virtual back end, which has no keyboard:
 * the key (a Linux key code, as F8 = 66) pressed and released through KWin's
 * fake input (org_kde_kwin_fake_input, version 4), which KWin lets any
 * client use when started with KWIN_WAYLAND_NO_PERMISSION_CHECKS=1.
 *   kwin_fake_key KEY_CODE
 * The interface is written out here: KDE's protocol files are not packaged
 * for C. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <wayland-client.h>

static const struct wl_interface* types[] = {NULL, NULL, NULL};

static const struct wl_message requests[] = {
    {"authenticate", "ss", types},     {"pointer_motion", "ff", types},
    {"button", "uu", types},           {"axis", "uf", types},
    {"touch_down", "2uff", types},     {"touch_motion", "2uff", types},
    {"touch_up", "2u", types},         {"touch_cancel", "2", types},
    {"touch_frame", "2", types},       {"pointer_motion_absolute", "3ff", types},
    {"keyboard_key", "4uu", types},
};
static const struct wl_interface fake_input_interface = {"org_kde_kwin_fake_input", 4, 11, requests, 0, NULL};

enum { Authenticate = 0, KeyboardKey = 10 };

static struct wl_proxy* fake_input;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
  (void)data;
  if (strcmp(interface, fake_input_interface.name) == 0 && version >= 4)
    fake_input = wl_registry_bind(registry, name, &fake_input_interface, 4);
}
static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}
static const struct wl_registry_listener registry_listener = {global, global_remove};

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const uint32_t key = (uint32_t)atoi(argv[1]);
  struct wl_display* display = wl_display_connect(NULL);
  if (!display) return 1;
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  wl_display_roundtrip(display);
  if (!fake_input) {
    fprintf(stderr, "kwin_fake_key: no fake input\n");
    return 1;
  }
  wl_proxy_marshal(fake_input, Authenticate, "PelorinGIF tests", "key presses for a test");
  wl_display_roundtrip(display);
  wl_proxy_marshal(fake_input, KeyboardKey, key, 1);
  wl_display_roundtrip(display);
  struct timespec pause = {0, 50000000};
  nanosleep(&pause, NULL);
  wl_proxy_marshal(fake_input, KeyboardKey, key, 0);
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return 0;
}
