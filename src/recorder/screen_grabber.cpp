/*
 * Copies a rectangle of the X root window into a tightly packed 32-bit image and can blend the
 * pointer over it. The constructor connects once and records what the server offers. Each grab
 * then clears the image, clips the area to the screen and fetches that part, through shared memory
 * if possible and by a plain request otherwise. The pointer comes last, since the screen's pixels
 * would overwrite it. The shared segment is kept between grabs, and a refused shared-memory
 * picture turns that path off for good.
 */
#include "recorder/screen_grabber.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include "common/translation.h"

// What the grabber holds of the server. A null `screen` marks a failed start, with the reason in
// `error`; otherwise it points into setup data owned by the connection and must not be freed.
struct ScreenGrabber::Connection {
  xcb_connection_t* xcb = nullptr;
  xcb_screen_t* screen = nullptr;
  std::string error;
  bool hasFixes = false;
  bool fourBytePixels = false;  // the root's pictures come as 32-bit pixels
  // The shared segment, grown to the largest area asked for so far.
  bool hasShm = false;
  // The id and size describe a usable segment only while shmData is non-null.
  xcb_shm_seg_t segment = 0;
  int shmId = -1;
  uint8_t* shmData = nullptr;
  size_t shmSize = 0;

  // The segment goes first, because detaching it sends a request over the connection.
  ~Connection() {
    releaseSegment();
    if (xcb) xcb_disconnect(xcb);
  }

  // Does nothing without a segment, which also covers a connection that never opened. The flush
  // sends the server's detach out now instead of leaving it in the output buffer.
  void releaseSegment() {
    if (!shmData) return;
    xcb_shm_detach(xcb, segment);
    xcb_flush(xcb);
    shmdt(shmData);
    shmData = nullptr;
    shmSize = 0;
  }

  // A segment of at least `size` bytes attached on both sides, or false
  // (the server is remote or refuses it; plain requests are used then).
  bool ensureSegment(size_t size) {
    // The segment only grows: after a 200 x 200 grab (160000 bytes), a 100 x 100 one (40000 bytes)
    // reuses it.
    if (shmData && shmSize >= size) return true;
    releaseSegment();
    shmId = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (shmId < 0) return false;
    void* data = shmat(shmId, nullptr, 0);
    // shmat() reports failure as -1, not null. The removal mark then frees the segment, which
    // nobody has attached.
    if (data == reinterpret_cast<void*>(-1)) {
      shmctl(shmId, IPC_RMID, nullptr);
      return false;
    }
    segment = xcb_generate_id(xcb);
    // The last argument, 0, asks for write access, which the server needs to store pictures.
    // Waiting for the check means the server has attached, or refused, before the segment is
    // marked for removal.
    xcb_void_cookie_t cookie = xcb_shm_attach_checked(xcb, segment, static_cast<uint32_t>(shmId), 0);
    xcb_generic_error_t* failure = xcb_request_check(xcb, cookie);
    // Marked for removal at once: it goes away with the last detach, even if
    // the program ends abruptly.
    shmctl(shmId, IPC_RMID, nullptr);
    if (failure) {
      std::free(failure);
      // Already marked, so this last detach frees the memory.
      shmdt(data);
      return false;
    }
    shmData = static_cast<uint8_t*>(data);
    shmSize = size;
    return true;
  }
};

namespace {

bool extensionPresent(xcb_connection_t* xcb, xcb_extension_t* extension) {
  // The reply belongs to the connection's cache and must not be freed here.
  const xcb_query_extension_reply_t* reply = xcb_get_extension_data(xcb, extension);
  return reply && reply->present;
}

void queryFixesVersion(xcb_connection_t* xcb) {
  // The server hands out pointer pictures only after the version is asked.
  xcb_xfixes_query_version_reply_t* reply = xcb_xfixes_query_version_reply(
      xcb, xcb_xfixes_query_version(xcb, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
      nullptr);
  std::free(reply);
}

// A connect that a signal interrupts fails at once; it is tried again.
xcb_connection_t* connectToDisplay(const char* display, int& screenNumber) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    xcb_connection_t* xcb = xcb_connect(display, &screenNumber);
    if (!xcb_connection_has_error(xcb)) return xcb;
    // xcb_connect() returns an object even on failure, and it has to be disconnected each time.
    xcb_disconnect(xcb);
  }
  return nullptr;
}

// Pictures of the root come in the server's pixmap layout for its depth; only
// the common one (24 or 32 bits of colour in 32-bit little-endian pixels) is
// read.
bool fourBytePixels(xcb_connection_t* xcb, uint8_t depth) {
  const xcb_setup_t* setup = xcb_get_setup(xcb);
  // A depth of 24 may still be packed into 3 bytes a pixel, so the format list below must confirm
  // 32 bits.
  if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST || depth < 24) return false;
  for (xcb_format_iterator_t formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem;
       xcb_format_next(&formats))
    if (formats.data->depth == depth) return formats.data->bits_per_pixel == 32;
  return false;
}

// The part of `area` that lies on a screen of width x height.
GrabArea onScreenPart(const GrabArea& area, int width, int height) {
  // An area at x = -10, 100 wide, becomes left 0, right 90 and width 90.
  const int left = std::max(area.x, 0);
  const int top = std::max(area.y, 0);
  const int right = std::min(area.x + area.width, width);
  const int bottom = std::min(area.y + area.height, height);
  // Both sizes become 0 when nothing is visible, so the caller needs to test the width alone.
  if (right <= left || bottom <= top) return {left, top, 0, 0};
  return {left, top, right - left, bottom - top};
}

// Copies rows of 4-byte pixels from a picture of `part` into `image`, whose
// top-left lies at (originX, originY).
void placeRows(const uint8_t* source, const GrabArea& part, int originX, int originY,
               ScreenImage& image) {
  const size_t rowBytes = static_cast<size_t>(part.width) * 4;
  for (int row = 0; row < part.height; ++row) {
    // Skips the off-screen margin: with the area at x = -10 and the part at 0, each row starts at
    // pixel 10 and the pixels before it stay black.
    uint8_t* target = image.pixels.data() +
                      (static_cast<size_t>(part.y - originY + row) * image.width +
                       static_cast<size_t>(part.x - originX)) * 4;
    std::memcpy(target, source + row * rowBytes, rowBytes);
  }
}

}  // namespace

ScreenGrabber::ScreenGrabber() : connection_(std::make_unique<Connection>()) {
  Connection& c = *connection_;
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    c.error = tx("DISPLAY is not set");
    return;
  }
  int screenNumber = 0;
  xcb_connection_t* xcb = connectToDisplay(display, screenNumber);
  if (!xcb) {
    c.error = std::string("cannot open display ") + display;
    return;
  }
  c.xcb = xcb;
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(xcb));
  // Walks to the screen that the display name selected.
  for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
  c.screen = screens.data;
  c.fourBytePixels = fourBytePixels(xcb, c.screen->root_depth);
  // Tells only that the extension exists; attaching a segment can still fail later, for instance
  // with a remote server.
  c.hasShm = extensionPresent(xcb, &xcb_shm_id);
  c.hasFixes = extensionPresent(xcb, &xcb_xfixes_id);
  if (c.hasFixes) queryFixesVersion(xcb);
}

ScreenGrabber::~ScreenGrabber() = default;

bool ScreenGrabber::ok() const { return connection_->screen != nullptr; }
const std::string& ScreenGrabber::error() const { return connection_->error; }
bool ScreenGrabber::usesSharedMemory() const { return connection_->hasShm; }
int ScreenGrabber::screenWidth() const { return ok() ? connection_->screen->width_in_pixels : 0; }
int ScreenGrabber::screenHeight() const { return ok() ? connection_->screen->height_in_pixels : 0; }

bool ScreenGrabber::grabFrame(const GrabArea& area, bool withPointer, ScreenImage& image) {
  image.width = std::max(area.width, 0);
  image.height = std::max(area.height, 0);
  // Cleared before anything can fail, so areas that are not fetched stay black.
  image.pixels.assign(static_cast<size_t>(image.width) * image.height * 4, 0);
  if (!ok() || image.pixels.empty()) return false;
  Connection& c = *connection_;
  const GrabArea part = onScreenPart(area, screenWidth(), screenHeight());
  bool grabbed = part.width == 0;  // an area wholly off the screen is simply black
  if (!grabbed && c.fourBytePixels) {
    const size_t bytes = static_cast<size_t>(part.width) * part.height * 4;
    if (c.hasShm && c.ensureSegment(bytes)) {
      xcb_shm_get_image_reply_t* reply = xcb_shm_get_image_reply(
          c.xcb,
          xcb_shm_get_image(c.xcb, c.screen->root, static_cast<int16_t>(part.x),
                            static_cast<int16_t>(part.y), static_cast<uint16_t>(part.width),
                            static_cast<uint16_t>(part.height), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
                            c.segment, 0),
          nullptr);
      // The reply arrives after the server has filled the segment, so the pixels may be read only
      // from here on.
      if (reply) {
        placeRows(c.shmData, part, area.x, area.y, image);
        std::free(reply);
        grabbed = true;
      } else {
        c.releaseSegment();
        c.hasShm = false;  // fall back to plain requests for the rest of the run
      }
    }
    if (!grabbed) {
      xcb_get_image_reply_t* reply = xcb_get_image_reply(
          c.xcb,
          xcb_get_image(c.xcb, XCB_IMAGE_FORMAT_Z_PIXMAP, c.screen->root,
                        static_cast<int16_t>(part.x), static_cast<int16_t>(part.y),
                        static_cast<uint16_t>(part.width), static_cast<uint16_t>(part.height),
                        ~0u),
          nullptr);
      // A reply shorter than the clipped part is not copied, as placeRows() would read past its
      // end.
      if (reply && static_cast<size_t>(xcb_get_image_data_length(reply)) >= bytes) {
        placeRows(xcb_get_image_data(reply), part, area.x, area.y, image);
        grabbed = true;
      }
      std::free(reply);
    }
  }
  if (withPointer) {
    PointerImage pointer;
    // The test is on the pointer's position, not its picture: a pointer just outside is left out
    // even if its picture would overlap the area.
    if (pointerImage(pointer) && pointerInsideArea(pointer.x, pointer.y, area))
      drawPointer(pointer, area.x, area.y, image);
  }
  return grabbed;
}

bool ScreenGrabber::pointerImage(PointerImage& pointer) {
  Connection& c = *connection_;
  if (!ok() || !c.hasFixes) return false;
  xcb_xfixes_get_cursor_image_reply_t* reply =
      xcb_xfixes_get_cursor_image_reply(c.xcb, xcb_xfixes_get_cursor_image(c.xcb), nullptr);
  if (!reply) return false;
  pointer.x = reply->x;
  pointer.y = reply->y;
  pointer.hotX = reply->xhot;
  pointer.hotY = reply->yhot;
  pointer.width = reply->width;
  pointer.height = reply->height;
  const uint32_t* data = xcb_xfixes_get_cursor_image_cursor_image(reply);
  const int count = xcb_xfixes_get_cursor_image_cursor_image_length(reply);
  // The pixels lie inside the reply, so they are copied before it is freed.
  pointer.argb.assign(data, data + std::max(count, 0));
  std::free(reply);
  // drawPointer() indexes width x height pixels without checking, so a shorter picture is turned
  // down here: 24 x 24 needs 576 values.
  return pointer.argb.size() >= static_cast<size_t>(pointer.width) * pointer.height;
}

bool pointerInsideArea(int pointerX, int pointerY, const GrabArea& area) {
  // With x = 0 and width 100, position 100 still counts although the last column is 99;
  // drawPointer() cuts off what falls outside.
  return pointerX >= area.x && pointerX <= area.x + area.width && pointerY >= area.y &&
         pointerY <= area.y + area.height;
}

void drawPointer(const PointerImage& pointer, int originX, int originY, ScreenImage& image) {
  // Pointer at 50, hot spot 4 and origin 10 put the picture's left edge at column 36. It may be
  // negative, hence the checks below.
  const int left = pointer.x - pointer.hotX - originX;
  const int top = pointer.y - pointer.hotY - originY;
  for (int row = 0; row < pointer.height; ++row) {
    const int y = top + row;
    if (y < 0 || y >= image.height) continue;
    for (int column = 0; column < pointer.width; ++column) {
      const int x = left + column;
      if (x < 0 || x >= image.width) continue;
      const uint32_t source = pointer.argb[static_cast<size_t>(row) * pointer.width + column];
      const uint32_t alpha = source >> 24;
      if (alpha == 0) continue;
      uint8_t* target = image.pixels.data() + (static_cast<size_t>(y) * image.width + x) * 4;
      // Premultiplied: colour + background x (1 - alpha).
      const uint32_t keep = 255 - alpha;
      // Adding 127 rounds to nearest: alpha 128, colour 100 and background 200 give 100 + (200 x
      // 127 + 127) / 255 = 200. Premultiplied colour never exceeds alpha, so the sum stays within
      // 255. The pad byte is left alone.
      target[0] = static_cast<uint8_t>((source & 0xff) + (target[0] * keep + 127) / 255);
      target[1] = static_cast<uint8_t>(((source >> 8) & 0xff) + (target[1] * keep + 127) / 255);
      target[2] = static_cast<uint8_t>(((source >> 16) & 0xff) + (target[2] * keep + 127) / 255);
    }
  }
}
