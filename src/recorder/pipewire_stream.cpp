/*
 * Receives a screen cast from PipeWire and keeps the newest picture as packed 4-byte pixels with
 * blue first. open() builds loop, context, core and stream in that order and offers the formats
 * the copy can read. From then on PipeWire's thread reports the agreed format through
 * formatChanged and delivers buffers to process, which converts them into a shared picture.
 * Callers on other threads wait for the first picture or copy the latest one under the same mutex.
 */
#include "recorder/pipewire_stream.h"
#include "recorder/portal_screencast.h"

#include <fcntl.h>
#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/param/video/raw.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace {

// Where blue, green and red lie in a 4-byte pixel of a stream format.
struct ByteOrder {
  int blue, green, red;
};

// Maps a format to byte offsets in memory: xRGB is stored as x, red, green, blue, so blue lies at
// 3. A format missing here makes process() drop its buffers, so this list and the one offered in
// open() must agree.
bool byteOrderOf(uint32_t format, ByteOrder& order) {
  switch (format) {
    case SPA_VIDEO_FORMAT_BGRx:
    case SPA_VIDEO_FORMAT_BGRA: order = {0, 1, 2}; return true;
    case SPA_VIDEO_FORMAT_RGBx:
    case SPA_VIDEO_FORMAT_RGBA: order = {2, 1, 0}; return true;
    case SPA_VIDEO_FORMAT_xRGB:
    case SPA_VIDEO_FORMAT_ARGB: order = {3, 2, 1}; return true;
    case SPA_VIDEO_FORMAT_xBGR:
    case SPA_VIDEO_FORMAT_ABGR: order = {1, 2, 3}; return true;
    default: return false;
  }
}

void initialiseOnce() {
  static std::once_flag once;
  std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

}  // namespace

// Two locks are at work: PipeWire's own loop lock guards its objects while open() builds them, and
// mutex guards the picture, its count and the format shared with the callers.
struct PipeWireStream::Loop {
  pw_thread_loop* thread = nullptr;
  pw_context* context = nullptr;
  pw_core* core = nullptr;
  pw_stream* stream = nullptr;
  spa_hook streamListener{};
  std::string error;

  std::mutex mutex;
  std::condition_variable arrived;
  ScreenImage newest;
  long received = 0;
  uint32_t format = SPA_VIDEO_FORMAT_UNKNOWN;
  int width = 0, height = 0;

  // The thread is stopped first so that no callback runs during the teardown, then the objects go
  // in reverse order of creation. Each check allows for an open() that failed partway.
  ~Loop() {
    if (thread) pw_thread_loop_stop(thread);
    if (stream) pw_stream_destroy(stream);
    if (core) pw_core_disconnect(core);
    if (context) pw_context_destroy(context);
    if (thread) pw_thread_loop_destroy(thread);
  }

  void formatChanged(const spa_pod* param) {
    spa_video_info_raw info{};
    if (spa_format_video_raw_parse(param, &info) < 0) return;
    {
      std::lock_guard lock(mutex);
      format = info.format;
      width = static_cast<int>(info.size.width);
      height = static_cast<int>(info.size.height);
    }
    uint8_t buffer[256];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    const spa_pod* params[1];
    // Asks for buffers in ordinary or file-backed shared memory, because process() reads the
    // pixels with the CPU through a mapped pointer.
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
    pw_stream_update_params(stream, params, 1);
  }

  // Called on PipeWire's thread with a new buffer.
  void process() {
    // A dequeued buffer must be queued again on each path below, even when its content is skipped,
    // or the stream runs out of buffers.
    pw_buffer* buffer = pw_stream_dequeue_buffer(stream);
    if (!buffer) return;
    spa_buffer* data = buffer->buffer;
    const spa_data& plane = data->datas[0];
    ByteOrder order{};
    if (plane.data && plane.chunk && plane.chunk->size > 0 && byteOrderOf(format, order)) {
      // A producer that gives no usable stride is taken to have packed rows: 7680 bytes for a
      // width of 1920.
      const int stride = plane.chunk->stride > 0 ? plane.chunk->stride : width * 4;
      const uint8_t* source = static_cast<const uint8_t*>(plane.data) + plane.chunk->offset;
      const size_t available = plane.maxsize - plane.chunk->offset;
      if (static_cast<size_t>(stride) * height <= available) {
        std::lock_guard lock(mutex);
        newest.width = width;
        newest.height = height;
        newest.pixels.resize(static_cast<size_t>(width) * height * 4);
        for (int y = 0; y < height; ++y) {
          // Source rows may be padded while the copy is packed, so each row's start is computed
          // separately. At a width of 1366 a row holds 5464 bytes; with a stride of 5504 the last
          // 40 are skipped.
          const uint8_t* in = source + static_cast<size_t>(y) * stride;
          uint8_t* out = newest.pixels.data() + static_cast<size_t>(y) * width * 4;
          for (int x = 0; x < width; ++x, in += 4, out += 4) {
            out[0] = in[order.blue];
            out[1] = in[order.green];
            out[2] = in[order.red];
            // The fourth byte may be undefined in the x formats, so the copy is made opaque.
            out[3] = 255;
          }
        }
        ++received;
      }
      arrived.notify_all();
    }
    pw_stream_queue_buffer(stream, buffer);
  }
};

namespace {

void onParamChanged(void* data, uint32_t id, const spa_pod* param) {
  // PipeWire passes a null param when the format is cleared; the last known format is kept then.
  if (param && id == SPA_PARAM_Format) static_cast<PipeWireStream::Loop*>(data)->formatChanged(param);
}

void onProcess(void* data) { static_cast<PipeWireStream::Loop*>(data)->process(); }

const pw_stream_events StreamEvents = [] {
  pw_stream_events events{};
  events.version = PW_VERSION_STREAM_EVENTS;
  events.param_changed = onParamChanged;
  events.process = onProcess;
  return events;
}();

}  // namespace

PipeWireStream::PipeWireStream() : loop_(std::make_unique<Loop>()) {}
PipeWireStream::~PipeWireStream() = default;

bool PipeWireStream::open(int fd, unsigned nodeId) {
  initialiseOnce();
  Loop& l = *loop_;
  l.thread = pw_thread_loop_new("pelorin-screencast", nullptr);
  if (!l.thread) {
    l.error = tx(portal_texts::NoPipeWire);
    return false;
  }
  l.context = pw_context_new(pw_thread_loop_get_loop(l.thread), nullptr, 0);
  if (!l.context || pw_thread_loop_start(l.thread) < 0) {
    l.error = tx(portal_texts::NoPipeWire);
    return false;
  }
  // The loop's thread is already running, so it is locked out while the core and stream are built.
  // All later failures fall through to the unlock instead of returning early.
  pw_thread_loop_lock(l.thread);
  // pw_context_connect_fd takes over the descriptor it is given and closes it, so it gets a
  // duplicate and the caller's fd stays the caller's. The duplicate is not inherited by programs
  // started later.
  const int own = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  l.core = own >= 0 ? pw_context_connect_fd(l.context, own, nullptr, 0) : nullptr;
  bool ok = l.core != nullptr;
  if (!ok) l.error = tx(portal_texts::NoPipeWire);
  if (ok) {
    l.stream = pw_stream_new(l.core, "pelorin-gif screen recording",
                             pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                               "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    ok = l.stream != nullptr;
    if (!ok) l.error = tx(portal_texts::NoPipeWire);
  }
  if (ok) {
    // The listener is added before connecting so that the first format change is not missed.
    pw_stream_add_listener(l.stream, &l.streamListener, &StreamEvents, &l);
    uint8_t buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    spa_rectangle size{1920, 1080}, smallest{1, 1}, largest{16384, 16384};
    spa_fraction rate{30, 1}, slowest{0, 1}, fastest{240, 1};
    const spa_pod* params[1];
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
        SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(9, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                               SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA, SPA_VIDEO_FORMAT_xRGB,
                               SPA_VIDEO_FORMAT_ARGB, SPA_VIDEO_FORMAT_xBGR, SPA_VIDEO_FORMAT_ABGR),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &smallest, &largest),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&rate, &slowest, &fastest)));
    // Success means the connection was requested, not that pictures flow; waitForPicture tells
    // that. MAP_BUFFERS is what gives process() a readable plane.data.
    const int connected = pw_stream_connect(
        l.stream, PW_DIRECTION_INPUT, nodeId,
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
    ok = connected >= 0;
    if (!ok) l.error = tx(portal_texts::NoPipeWire);
  }
  pw_thread_loop_unlock(l.thread);
  return ok;
}

bool PipeWireStream::waitForPicture(int timeoutMs) {
  std::unique_lock lock(loop_->mutex);
  // The condition is about any picture since the start, so after the first one this returns true
  // at once and does not wait for a newer one. False means the time ran out.
  return loop_->arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [this] { return loop_->received > 0; });
}

bool PipeWireStream::latestPicture(ScreenImage& picture) {
  std::lock_guard lock(loop_->mutex);
  if (loop_->received == 0) return false;
  picture.width = loop_->newest.width;
  picture.height = loop_->newest.height;
  // Copied under the lock, so the caller's picture stays whole while process() overwrites the
  // shared one.
  picture.pixels = loop_->newest.pixels;
  return true;
}

long PipeWireStream::picturesReceived() const {
  std::lock_guard lock(loop_->mutex);
  return loop_->received;
}

// The text is written by open() without the mutex, so read it after open() has returned.
const std::string& PipeWireStream::error() const { return loop_->error; }
