/* A pointer for a headless wlroots compositor, which has no input device:
 * a virtual pointer (zwlr_virtual_pointer_v1) on the default seat, clicking
 * where the lines on standard input say ("click X Y", in output pixels).
 * "ready" is printed once the compositor has the device.
 *   wayland_virtual_pointer OUTPUT_WIDTH OUTPUT_HEIGHT
 * The protocol's interfaces are written out here: the wlroots protocol files
 * are not packaged. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <wayland-client.h>

/* Declared ahead of its definition because the tables form a loop: the types name this interface,
   its requests name the types, and the interface names its requests. */
static const struct wl_interface pointer_interface;

/* Argument types, looked up by position in a request's signature, with NULL for plain numbers. The
   five leading NULLs cover the longest request without objects, motion_absolute. The manager's
   requests start at offsets 5 and 7, so an entry added earlier would shift both. */
static const struct wl_interface* types[] = {
    NULL, NULL, NULL, NULL, NULL,
    &wl_seat_interface, &pointer_interface,                       /* create_virtual_pointer */
    &wl_seat_interface, &wl_output_interface, &pointer_interface, /* ... with_output */
};

/* A request's index here is the opcode sent to the compositor, so the order must stay the
   protocol's. In the signatures u is unsigned, i signed and f fixed-point. */
static const struct wl_message pointer_requests[] = {
    {"motion", "uff", types},         {"motion_absolute", "uuuuu", types},
    {"button", "uuu", types},         {"axis", "uuf", types},
    {"frame", "", types},             {"axis_source", "u", types},
    {"axis_stop", "uu", types},       {"axis_discrete", "uufi", types},
    {"destroy", "", types},
};
static const struct wl_interface pointer_interface = {"zwlr_virtual_pointer_v1", 2, 9, pointer_requests, 0, NULL};

static const struct wl_message manager_requests[] = {
    {"create_virtual_pointer", "?on", types + 5},
    {"destroy", "", types},
    {"create_virtual_pointer_with_output", "2?o?on", types + 7},
};
static const struct wl_interface manager_interface = {"zwlr_virtual_pointer_manager_v1", 2, 3, manager_requests,
                                                      0, NULL};

/* Opcodes, equal to the indexes of the first five entries in pointer_requests. */
enum { Motion, MotionAbsolute, Button, Axis, Frame };
enum { ButtonLeft = 0x110 };

/* Filled in by global() during the first roundtrip; it stays null when the compositor does not
   offer the protocol. */
static struct wl_proxy* manager;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
  (void)data;
  (void)version;
  /* Version 1 is enough: only create_virtual_pointer is used, and the "2" in the other create
     request's signature marks it as new in version 2. */
  if (strcmp(interface, manager_interface.name) == 0)
    manager = wl_registry_bind(registry, name, &manager_interface, 1);
}
static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}
static const struct wl_registry_listener registry_listener = {global, global_remove};

/* Milliseconds for event times, cut to 32 bits: 12 s and 345678901 ns give 12345. The value wraps
   after about 49 days. */
static uint32_t now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (uint32_t)(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

static void pause_ms(long ms) {
  struct timespec t = {ms / 1000, (ms % 1000) * 1000000};
  nanosleep(&t, NULL);
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const uint32_t width = (uint32_t)atoi(argv[1]), height = (uint32_t)atoi(argv[2]);
  struct wl_display* display = wl_display_connect(NULL);
  if (!display) return 1;
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  /* The globals are announced during this roundtrip, so manager can be tested only after it. */
  wl_display_roundtrip(display);
  if (!manager) return 1;
  /* The first NULL is the optional seat, left to the compositor; the second holds the place of the
     new object's id, which libwayland fills in. */
  struct wl_proxy* pointer = wl_proxy_marshal_constructor(manager, 0, &pointer_interface, NULL, NULL);
  wl_display_roundtrip(display);
  printf("ready\n");
  fflush(stdout);
  char line[128];
  while (fgets(line, sizeof line, stdin)) {
    unsigned x = 0, y = 0;
    /* Lines of another form are skipped without an answer. */
    if (sscanf(line, "click %u %u", &x, &y) != 2) continue;
    /* The position is sent relative to the given extent: x 640 of width 1280 is the middle of the
       output. */
    wl_proxy_marshal(pointer, MotionAbsolute, now_ms(), x, y, width, height);
    wl_proxy_marshal(pointer, Frame);
    wl_display_roundtrip(display);
    pause_ms(150); /* the window under it has seen the pointer enter */
    wl_proxy_marshal(pointer, Button, now_ms(), ButtonLeft, 1);
    wl_proxy_marshal(pointer, Frame);
    wl_display_roundtrip(display);
    pause_ms(60);
    wl_proxy_marshal(pointer, Button, now_ms(), ButtonLeft, 0);
    wl_proxy_marshal(pointer, Frame);
    /* Waits until the compositor has handled the release, so "clicked" is not reported early. */
    wl_display_roundtrip(display);
    printf("clicked %u %u\n", x, y);
    fflush(stdout);
  }
  /* Request 8 is destroy. It only tells the compositor; the client's own proxy is freed by the
     next call. */
  wl_proxy_marshal(pointer, 8);
  wl_proxy_destroy(pointer);
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return 0;
}
