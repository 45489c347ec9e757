/* Loaded (LD_PRELOAD) into the wlroots desktop portal by the Wayland
 * recording test only. Without a GPU the headless compositor renders in
 * software and offers its screen copies in shared memory alone; the portal
 * then refuses every cast, as it insists that a GPU buffer format be offered
 * as well. When the compositor offers no GPU format for a frame,
 * this shim reports the shared-memory one a second time as a GPU format, so
 * the cast starts; the recorder never asks for GPU buffers,
 * so PipeWire settles on shared memory and the pictures are real copies. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

struct wl_proxy;

/* zwlr_screencopy_frame_v1's events, in the protocol's order. */
struct frame_listener {
  void (*buffer)(void *data, struct wl_proxy *frame, uint32_t format, uint32_t width,
                 uint32_t height, uint32_t stride);
  void (*flags)(void *data, struct wl_proxy *frame, uint32_t flags);
  void (*ready)(void *data, struct wl_proxy *frame, uint32_t sec_hi, uint32_t sec_lo,
                uint32_t nsec);
  void (*failed)(void *data, struct wl_proxy *frame);
  void (*damage)(void *data, struct wl_proxy *frame, uint32_t x, uint32_t y, uint32_t width,
                 uint32_t height);
  void (*linux_dmabuf)(void *data, struct wl_proxy *frame, uint32_t format, uint32_t width,
                       uint32_t height);
  void (*buffer_done)(void *data, struct wl_proxy *frame);
};

struct wrapped {
  const struct frame_listener *original;
  void *data;
  int offered;  /* the compositor offered a GPU format itself */
  uint32_t format, width, height;
};

/* wl_shm's two special codes; every other wl_shm code is the DRM code. */
static uint32_t drm_format(uint32_t shm) {
  if (shm == 0) return 0x34325241; /* AR24 */
  if (shm == 1) return 0x34325258; /* XR24 */
  return shm;
}

static void on_buffer(void *data, struct wl_proxy *frame, uint32_t format, uint32_t width,
                      uint32_t height, uint32_t stride) {
  struct wrapped *w = data;
  w->format = drm_format(format);
  w->width = width;
  w->height = height;
  if (w->original->buffer) w->original->buffer(w->data, frame, format, width, height, stride);
}
static void on_flags(void *data, struct wl_proxy *frame, uint32_t flags) {
  struct wrapped *w = data;
  if (w->original->flags) w->original->flags(w->data, frame, flags);
}
static void on_ready(void *data, struct wl_proxy *frame, uint32_t hi, uint32_t lo, uint32_t ns) {
  struct wrapped *w = data;
  if (w->original->ready) w->original->ready(w->data, frame, hi, lo, ns);
}
static void on_failed(void *data, struct wl_proxy *frame) {
  struct wrapped *w = data;
  if (w->original->failed) w->original->failed(w->data, frame);
}
static void on_damage(void *data, struct wl_proxy *frame, uint32_t x, uint32_t y, uint32_t width,
                      uint32_t height) {
  struct wrapped *w = data;
  if (w->original->damage) w->original->damage(w->data, frame, x, y, width, height);
}
static void on_linux_dmabuf(void *data, struct wl_proxy *frame, uint32_t format, uint32_t width,
                            uint32_t height) {
  struct wrapped *w = data;
  w->offered = 1;
  if (w->original->linux_dmabuf) w->original->linux_dmabuf(w->data, frame, format, width, height);
}
static void on_buffer_done(void *data, struct wl_proxy *frame) {
  struct wrapped *w = data;
  if (!w->offered && w->width && w->original->linux_dmabuf)
    w->original->linux_dmabuf(w->data, frame, w->format, w->width, w->height);
  if (w->original->buffer_done) w->original->buffer_done(w->data, frame);
}

static const struct frame_listener forwarding = {on_buffer, on_flags, on_ready, on_failed,
                                                 on_damage, on_linux_dmabuf, on_buffer_done};

int wl_proxy_add_listener(struct wl_proxy *proxy, void (**implementation)(void), void *data) {
  static int (*real_add)(struct wl_proxy *, void (**)(void), void *);
  static const char *(*class_of)(struct wl_proxy *);
  static uint32_t (*version_of)(struct wl_proxy *);
  if (!real_add) {
    real_add = (int (*)(struct wl_proxy *, void (**)(void), void *))dlsym(RTLD_NEXT, "wl_proxy_add_listener");
    class_of = (const char *(*)(struct wl_proxy *))dlsym(RTLD_NEXT, "wl_proxy_get_class");
    version_of = (uint32_t (*)(struct wl_proxy *))dlsym(RTLD_NEXT, "wl_proxy_get_version");
  }
  if (class_of && version_of && strcmp(class_of(proxy), "zwlr_screencopy_frame_v1") == 0 &&
      version_of(proxy) >= 3) {
    /* One small record a captured frame, kept for the life of the test's desktop. */
    struct wrapped *w = calloc(1, sizeof *w);
    if (w) {
      w->original = (const struct frame_listener *)implementation;
      w->data = data;
      return real_add(proxy, (void (**)(void))&forwarding, w);
    }
  }
  return real_add(proxy, implementation, data);
}
