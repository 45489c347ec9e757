#include "recorder/capture_engine.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <cstdlib>
#include <system_error>

#include "common/text.h"
#include "common/translation.h"
#include "recorder/display_session.h"
#include "recorder/frame_encoding.h"
#include "recorder/portal_grabber.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long the portal's stream is searched for the recorder's frame.
constexpr int FrameSearchMs = 3000;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Encoding a grab takes longer than grabbing it (a 1280 x 720 JPEG about
// 15 ms, a PNG ten times that), so the capture thread only grabs and keeps
// the pace, and encoders turn the grabs into frames. Each grab keeps its
// place in the recording, so the order is that of the grabs.
class EncodePool {
public:
  EncodePool(Recording& recording, RecordFormat format, int quality, CaptureStats* stats,
             std::function<void(int)> encodingFrame)
      : recording_(recording), format_(format), quality_(quality), stats_(stats),
        encodingFrame_(std::move(encodingFrame)) {}

  void start(int threads) {
    for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
  }

  // A buffer for the next grab, reused from an encoded one when possible.
  ScreenImage takeBuffer() {
    std::unique_lock lock(mutex_);
    // Raw grabs waiting for an encoder are bounded; past that the capture
    // thread waits, and the recording stretches in time as a slow grab does.
    spaceFree_.wait(lock, [this] { return queue_.size() < MaxWaiting; });
    if (spare_.empty()) return {};
    ScreenImage image = std::move(spare_.back());
    spare_.pop_back();
    return image;
  }

  void encode(int index, ScreenImage image) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back({index, std::move(image)});
    }
    work_.notify_one();
  }

  // Waits until every grab handed over is in the recording. While some
  // still wait, `progress` hears how many of `total` are encoded.
  void finish(int total, const std::function<void(int)>& progress) {
    {
      std::unique_lock lock(mutex_);
      closing_ = true;
      work_.notify_all();
      int shown = -1;
      while (running() && encoded_ < total) {
        if (progress && encoded_ != shown) {
          shown = encoded_;
          lock.unlock();
          progress(shown);
          lock.lock();
          continue;
        }
        encodedOne_.wait(lock);
      }
      if (progress && shown >= 0) {
        lock.unlock();
        progress(total);
      }
    }
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
  }

  bool running() const { return !workers_.empty(); }

private:
  static constexpr size_t MaxWaiting = 48;
  struct Grab {
    int index;
    ScreenImage image;
  };

  void work() {
    for (;;) {
      Grab grab;
      {
        std::unique_lock lock(mutex_);
        work_.wait(lock, [this] { return closing_ || !queue_.empty(); });
        if (queue_.empty()) return;
        grab = std::move(queue_.front());
        queue_.pop_front();
      }
      spaceFree_.notify_one();
      if (encodingFrame_) encodingFrame_(grab.index);
      const Clock::time_point start = Clock::now();
      EncodedImage bytes = encodeFrame(grab.image, format_, quality_);
      const double took = millisecondsSince(start);
      std::lock_guard lock(mutex_);
      recording_.frames[static_cast<size_t>(grab.index)] = std::move(bytes);
      if (spare_.size() < 4) spare_.push_back(std::move(grab.image));
      ++encoded_;
      if (stats_) {
        stats_->encodeTotal += took;
        stats_->encodeWorst = std::max(stats_->encodeWorst, took);
      }
      encodedOne_.notify_all();
    }
  }

  Recording& recording_;
  const RecordFormat format_;
  const int quality_;
  CaptureStats* stats_;
  const std::function<void(int)> encodingFrame_;
  std::mutex mutex_;
  std::condition_variable work_, spaceFree_, encodedOne_;
  int encoded_ = 0;
  std::deque<Grab> queue_;
  std::vector<ScreenImage> spare_;
  bool closing_ = false;
  std::vector<std::thread> workers_;
};

// One encoder when the process may use two processors; more when it may use
// more, up to four.
int encoderThreadCount() {
  cpu_set_t set;
  int processors = 2;
  if (sched_getaffinity(0, sizeof(set), &set) == 0) processors = CPU_COUNT(&set);
  return std::clamp(processors - 1, 1, 4);
}

void recordGrabTime(CaptureStats* stats, double took) {
  if (!stats) return;
  stats->grabTotal += took;
  stats->grabWorst = std::max(stats->grabWorst, took);
}

}  // namespace

CaptureSource captureSourceForDesktop() {
  const bool wayland = isWaylandSession(std::getenv("XDG_SESSION_TYPE"), std::getenv("WAYLAND_DISPLAY"));
  return wayland && portalScreenCastAvailable() ? CaptureSource::DesktopPortal : CaptureSource::X11Screen;
}

int captureInterval(int framesPerSecond) {
  return framesPerSecond > 0 ? 1000 / framesPerSecond : 1000;
}

int frameLimit(int framesPerSecond) { return framesPerSecond * 60; }

int elapsedSeconds(int intervalMs, int frames) { return intervalMs * frames / 1000; }

std::string encodingText(int encoded, int total) {
  return format(tx("编码中 %d / %d"), encoded, total);
}

long long nextCaptureSlot(long long lastSlot, double msSinceFirst, int intervalMs) {
  const long long now = std::llround(msSinceFirst / std::max(intervalMs, 1));
  return std::max(lastSlot + 1, now);
}

bool startCapture(const CaptureJob& job, std::thread& thread) {
  job.state->store(Recording_Active);
  releaseFrames(*job.recording);
  try {
    thread = std::thread([job] { captureLoop(job); });
  } catch (const std::system_error&) {
    job.state->store(Recording_Stopping);
    return false;
  }
  return true;
}

void captureLoop(const CaptureJob& job) {
  Recording& recording = *job.recording;
  const int rate = std::clamp(job.framesPerSecond, 1, 30);
  const int interval = captureInterval(rate);
  const int limit = frameLimit(rate);
  recording.width = job.area.width;
  recording.height = job.area.height;
  recording.framesPerSecond = rate;
  recording.frames.assign(static_cast<size_t>(limit), {});
  recording.captureMs.assign(static_cast<size_t>(limit), 0.0);

  const bool withPointer = job.options.recordMousePointer != 0;
  std::unique_ptr<PortalGrabber> portal;
  if (job.source == CaptureSource::DesktopPortal) {
    portal = std::make_unique<PortalGrabber>(withPointer);
    if (!portal->ok()) {
      if (job.portalFallback) job.portalFallback(portal->error());
      portal.reset();
    } else {
      // Nothing is recorded from the stream until the frame is found on it:
      // a while in silence, then the recording says it waits for it.
      portal->waitForFrame(job.area, FrameSearchMs);
    }
  }
  std::optional<ScreenGrabber> grabber;
  if (!portal) grabber.emplace();
  EncodePool encoders(recording, recordFormatOf(job.options.recordFileFormat),
                      job.options.recordJpegQuality, job.stats, job.encodingFrame);
  const int encoderThreads = encoderThreadCount();
  try {
    encoders.start(encoderThreads);
  } catch (const std::system_error&) {
    // No encoder thread: the grabs are encoded on this thread below.
  }
  if (job.stats) {
    job.stats->encoderThreads = encoders.running() ? encoderThreads : 0;
    job.stats->sharedMemory = grabber && grabber->usesSharedMemory();
    job.stats->throughPortal = portal != nullptr;
  }
  const RecordFormat recordFormat = recordFormatOf(job.options.recordFileFormat);

  // The grabs keep to a grid of whole intervals from the first one: a late
  // grab moves the next one on to the grid point nearest to it, never into a
  // burst, and the recording ends after 60 seconds' worth of intervals even
  // when grabs came late.
  int frames = 0;
  int shownSeconds = 0;
  long long slot = 0;
  Clock::time_point first;
  bool keepGoing = limit > 0 && job.state->load() == Recording_Active;
  bool paused = false;
  Clock::time_point pausedAt;
  while (keepGoing) {
    ScreenImage image = encoders.running() ? encoders.takeBuffer() : ScreenImage{};
    const Clock::time_point start = Clock::now();
    if (frames == 0) first = start;
    if (portal && !portal->grabFrame(job.area, image)) {
      // The frame is not on the stream: nothing is recorded until it is
      // back, and the time waited is left out of the recording.
      if (!paused) {
        paused = true;
        pausedAt = start;
        if (job.stats) ++job.stats->pauses;
        if (job.framePaused) job.framePaused(true);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(interval));
      keepGoing = job.state->load() == Recording_Active;
      continue;
    }
    if (paused) {
      if (frames > 0) first += start - pausedAt;
      paused = false;
      if (job.framePaused) job.framePaused(false);
    }
    recording.captureMs[static_cast<size_t>(frames)] =
        std::chrono::duration<double, std::milli>(start - first).count();
    if (!portal) grabber->grabFrame(job.area, withPointer, image);
    recordGrabTime(job.stats, millisecondsSince(start));
    if (encoders.running())
      encoders.encode(frames, std::move(image));
    else
      recording.frames[static_cast<size_t>(frames)] =
          encodeFrame(image, recordFormat, job.options.recordJpegQuality);
    ++frames;
    if (job.frameCaptured) job.frameCaptured(frames);
    slot = nextCaptureSlot(slot, millisecondsSince(first), interval);
    // The label counts the time recorded, late grabs included.
    const int seconds = elapsedSeconds(interval, static_cast<int>(std::min<long long>(slot, limit)));
    if (seconds != shownSeconds && job.showElapsed) {
      shownSeconds = seconds;
      job.showElapsed(format(tx("%d秒"), seconds));
    }
    std::this_thread::sleep_until(first + std::chrono::milliseconds(slot * interval));
    keepGoing = frames < limit && slot < limit && job.state->load() == Recording_Active;
  }
  std::function<void(int)> encodingProgress;
  if (job.showEncoding)
    encodingProgress = [&job, frames](int encoded) { job.showEncoding(encodingText(encoded, frames)); };
  encoders.finish(frames, encodingProgress);
  recording.frames.resize(static_cast<size_t>(frames));
  recording.captureMs.resize(static_cast<size_t>(frames));
  if (job.stats) job.stats->frames = frames;
  if (job.stats && portal) portal->located(job.stats->streamArea);
  if (job.ended) job.ended();
}
