#include "render/gif_pipeline.h"

#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>

#include "common/ordered_handoff.h"
#include "common/ordered_work.h"
#include "common/output_file.h"
#include "common/text.h"
#include "common/translation.h"
#include "common/worker_threads.h"
#include "image/failure_cause.h"
#include "image/magick_error.h"
#include "image/stop_monitor.h"
#include "render/gif_stream_writer.h"
#include "render/layer_optimiser.h"

namespace {

const char* const TargetErrorMessage = N_("错误：%s");
const char* const WritingText = N_("正在生成gif动态图...");
const char* const OtherSizeText = N_("第 %d 帧的尺寸 %zux%zu 与第 1 帧的 %zux%zu 不同");
// Above this many frames the optimisation gets its own status text.
constexpr int OptimiseNoticeFrames = 20;
constexpr int TrimEveryFrames = 16;
// The most optimised frames that may wait for their colour step and write.
constexpr int MostWriteDistance = 32;
constexpr int LeastWindow = 4;  // frames, however large
// The library holds a whole frame in 8 bytes a pixel; a coloured frame with
// its palette indexes and the pixels the settle step reads takes about twice
// that.
constexpr size_t MadeFrameBytes = 8, ColouredFrameBytes = 16;
constexpr size_t MadeFramesBudget = 64u << 20;
constexpr size_t WaitingFramesBudget = 96u << 20;

struct PipelineRun {
  GifJob& job;
  const GifJobTexts& texts;
  ProgressSink& sink;
  StopFlag& stop;
  int total;
  int threads;
  GifWindows windows;
  int loaded = 0;     // the last frame reported loading
  int processed = 0;  // the last frame reported processing
  std::string writeFailure;  // the file could not take a frame
};

bool stopRequested(const PipelineRun& run) { return run.stop.load() != 0; }

// Shows the library's complaint and stops the run: a sequence with a failed
// frame is never written.
bool failRun(PipelineRun& run, const std::string& failure) {
  showMagickError(failure);
  run.stop.store(1);
  return false;
}

// The same for a frame's step, which gives up on purpose once the run is
// stopped: its failure is then no complaint.
bool failStep(PipelineRun& run, const std::string& failure) {
  return stopRequested(run) ? false : failRun(run, failure);
}

// A target the user named that cannot take the GIF (a pipe, a folder, no
// room): the user's own matter, so the message sends nobody to the vendor.
bool failTarget(PipelineRun& run, const std::string& why) {
  showMessage(format(tx(TargetErrorMessage), why.c_str()), tx(titles::Error), MessageIcon::Error);
  run.stop.store(1);
  return false;
}

// Loading fills the first half of the bar, processing the second. Frames are
// processed while later ones still load, so the bar counts both: it reads as
// the two halves one after the other when nothing overlaps. Each frame shows
// its loading text before its processing text.
int barPosition(const PipelineRun& run) {
  if (run.processed == 0) return static_cast<int>((run.loaded - 1) * 0.5);
  return static_cast<int>(run.loaded * 0.5 + (run.processed - 1) * 0.5);
}

void reportLoading(PipelineRun& run, int n) {
  run.loaded = n;
  run.sink.setText(gifProgressText(tx(run.texts.loadingLabel), n, run.total));
  run.sink.setPosition(barPosition(run));
}

void reportProcessing(PipelineRun& run, int n) {
  run.processed = n;
  run.sink.setText(gifProgressText(tx(run.texts.processingLabel), n, run.total));
  run.sink.setPosition(barPosition(run));
}

// The stages after the make, frame by frame in display order: layer
// optimisation, the job's hand-over step, colour (on the pool), the job's
// settle step, the encoding (on the pool), and the write. Only the frames
// between the make and the write are held.
class FrameStream {
public:
  FrameStream(PipelineRun& run, GifStreamWriter& writer)
      : run_(run),
        writer_(writer),
        optimiser_(&run.stop),
        colouring_(
            run.total, run.threads, [this](int index) { return colour(index); },
            [&run] { return stopRequested(run); }, run.windows.coloured),
        encoding_(
            run.total, run.threads, [this](int index) { return encode(index); },
            [&run] { return stopRequested(run); }, run.windows.encoded) {}

  ~FrameStream() {
    // Workers waiting for a frame that will not come are woken first.
    optimised_.close();
    settled_.close();
    colouring_.finish();
    encoding_.finish();
  }

  // The next made frame, in display order.
  bool take(WandPtr frame, bool last) {
    if (!sameSizeAsFirst(frame.get())) return false;
    std::vector<WandPtr> ready;
    std::string failure;
    const bool noticeOptimising = last && run_.total > OptimiseNoticeFrames;
    if (run_.job.optimisesLayers()) {
      // Read here rather than on the pool: the frames waiting in the pool's
      // window then hold their pixels once, not twice.
      LayerPixels pixels = layerPixels(frame.get(), optimiser_.takeSpare());
      if (pixels.rgba.empty())
        return failStep(run_, run_.job.libraryFailure(frame.get(), false, "MagickExportImagePixels()"));
      failure = optimiser_.push(std::move(frame), std::move(pixels), ready);
      if (noticeOptimising) run_.sink.setText(tx(run_.texts.optimisingText));
      if (last && failure.empty()) failure = optimiser_.finish(ready);
    } else {
      if (noticeOptimising) run_.sink.setText(tx(run_.texts.optimisingText));
      ready.push_back(std::move(frame));
    }
    if (!failure.empty()) return failStep(run_, failure);
    for (WandPtr& optimised : ready)
      if (stopRequested(run_) || !handOver(std::move(optimised))) return false;
    // The pool colours frames ahead of the write. A distance that does not
    // follow the thread count keeps the texts' order the same on every
    // machine.
    while (handedOver_ - settledCount_ > run_.windows.writeDistance)
      if (!settleNext()) return false;
    return true;
  }

  bool finish() {
    while (settledCount_ < handedOver_)
      if (!settleNext()) return false;
    while (written_ < settledCount_)
      if (!writeNext()) return false;
    return written_ == run_.total;
  }

private:
  // The optimisation and the writer take frames of one size; a frame of
  // another size (a damaged recording) stops the run with its number.
  bool sameSizeAsFirst(MagickWand* frame) {
    const size_t width = MagickGetImageWidth(frame), height = MagickGetImageHeight(frame);
    if (taken_++ == 0) {
      firstWidth_ = width;
      firstHeight_ = height;
      return true;
    }
    if (width == firstWidth_ && height == firstHeight_) return true;
    return failStep(run_, format(tx(OtherSizeText), taken_, width, height, firstWidth_, firstHeight_));
  }

  ColouredFrame colour(int index) {
    std::optional<WandPtr> frame = optimised_.take(index);
    if (!frame) return {nullptr, "stopped", {}, {}};
    // A colour reduction of a photograph takes seconds; a stop ends it.
    endOnStop(frame->get(), run_.stop);
    return run_.job.colour(std::move(*frame), index);
  }

  bool handOver(WandPtr frame) {
    const std::string failure = run_.job.handOver(frame.get(), handedOver_);
    if (!failure.empty()) return failStep(run_, failure);
    optimised_.put(handedOver_++, std::move(frame));
    return true;
  }

  // On a worker: the settled frame `index`, encoded alone.
  EncodedGifFrame encode(int index) {
    std::optional<WandPtr> frame = settled_.take(index);
    if (!frame) return {{}, 0, 0, "stopped"};
    return encodeGifFrame(frame->get());
  }

  // Takes the next coloured frame and lets the job settle it (in display
  // order: the step compares it with what the frames before it show); the
  // pool then encodes it. Frames settled well ahead of the write are written.
  bool settleNext() {
    if (stopRequested(run_)) return false;
    // A still GIF has no processing texts.
    if (run_.total > 1) reportProcessing(run_, settledCount_ + 1);
    std::optional<ColouredFrame> frame = colouring_.take(settledCount_);
    // A step the stop cut short failed for that reason only.
    if (!frame || stopRequested(run_)) return false;
    if (!frame->failure.empty()) return failStep(run_, frame->failure);
    const std::string failure = run_.job.settle(*frame, settledCount_);
    if (!failure.empty()) return failStep(run_, failure);
    settled_.put(settledCount_++, std::move(frame->image));
    while (settledCount_ - written_ > run_.windows.encoded)
      if (!writeNext()) return false;
    return true;
  }

  // Writes the next encoded frame.
  bool writeNext() {
    std::optional<EncodedGifFrame> frame = encoding_.take(written_);
    if (!frame || stopRequested(run_)) return false;
    run_.writeFailure = writer_.append(*frame);
    if (!run_.writeFailure.empty() && stopRequested(run_)) {
      run_.writeFailure.clear();  // the stop cut the frame's encoding short
      return false;
    }
    if (!run_.writeFailure.empty()) {
      run_.stop.store(1);  // the message, with the system's reason, comes after the file closes
      return false;
    }
    ++written_;
    // Every few frames the heap's free pages go back to the system, so that
    // the process holds what the frames in flight need, not its peak.
    if (written_ % TrimEveryFrames == 0) malloc_trim(0);
    return true;
  }

  PipelineRun& run_;
  GifStreamWriter& writer_;
  LayerOptimiser optimiser_;
  OrderedHandoff<WandPtr> optimised_;
  OrderedWork<ColouredFrame> colouring_;
  OrderedHandoff<WandPtr> settled_;
  OrderedWork<EncodedGifFrame> encoding_;
  int taken_ = 0;
  size_t firstWidth_ = 0, firstHeight_ = 0;
  int handedOver_ = 0;
  int settledCount_ = 0;
  int written_ = 0;
};

// Every frame made on the pool and handed to the stream in display order.
// The texts and messages come in that order too.
bool streamFrames(PipelineRun& run, GifStreamWriter& writer) {
  OrderedWork<MadeFrame> making(
      run.total, run.threads, [&run](int index) { return run.job.make(index); },
      [&run] { return stopRequested(run); }, run.windows.made);
  FrameStream stream(run, writer);
  for (int index = 0; index < run.total; ++index) {
    if (stopRequested(run)) return false;
    reportLoading(run, index + 1);
    std::optional<MadeFrame> frame = making.take(index);
    if (!frame || stopRequested(run)) return false;
    showHeldMessages(frame->messages);
    if (!frame->failure.empty()) return failStep(run, frame->failure);
    if (!frame->image) {
      run.stop.store(1);  // its held message has just said why
      return false;
    }
    if (!stream.take(std::move(frame->image), index + 1 == run.total)) return false;
  }
  return stream.finish() && !stopRequested(run);
}

// The writer's own text of a failed write names no file and no reason.
std::string writeFailureText(const std::string& failure, const std::string& path, int error) {
  if (error == 0) return failure;
  return writeFailureCause(path, error) + "\n" + failure;
}

// The size of the finished file; false (and nothing to commit) when it is
// over the limit.
bool withinLimit(GifFileLimit& limit, int fd, std::string& failure) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    failure = systemErrorText("fstat()");
    return true;
  }
  limit.bytes = static_cast<long long>(info.st_size);
  limit.tooLarge = limit.maxBytes >= 0 && limit.bytes > limit.maxBytes;
  return !limit.tooLarge;
}

}  // namespace

std::string wandFailure(MagickWand* wand, bool succeeded, const char* operation) {
  const ExceptionType severity = MagickGetExceptionType(wand);
  if (succeeded && severity < ErrorException) {
    if (severity != UndefinedException) MagickClearException(wand);
    return "";
  }
  std::string text = takeWandException(wand);
  return text.empty() ? format("%s failed", operation) : text;
}

GifWindows gifWindows(size_t frameArea, int threads) {
  const auto fitting = [frameArea](size_t budget, size_t bytesAPixel, int most) {
    const size_t frames = budget / std::max<size_t>(frameArea * bytesAPixel, 1);
    const int least = std::min(LeastWindow, most);
    return static_cast<int>(std::clamp<size_t>(frames, static_cast<size_t>(least), static_cast<size_t>(most)));
  };
  GifWindows windows;
  windows.writeDistance = fitting(WaitingFramesBudget, ColouredFrameBytes, MostWriteDistance);
  // Each worker busy, and two frames to spare for the uneven ones.
  const int busy = std::max(threads, 1) + 2;
  windows.made = fitting(MadeFramesBudget, MadeFrameBytes, busy);
  windows.coloured = std::min(busy, windows.writeDistance + 1);
  windows.encoded = fitting(WaitingFramesBudget / 2, ColouredFrameBytes, busy);
  return windows;
}

std::string gifProgressText(const char* label, int n, int total) {
  if (total >= 100) return format("%s%3d / %d", label, n, total);
  if (total >= 10) return format("%s%2d / %d", label, n, total);
  return format("%s%d / %d", label, n, total);
}

// The file is handed to the library as a stream, so nothing in the path is
// read as a format prefix or a frame pattern.
bool runGifPipeline(GifJob& job, const GifJobTexts& texts, int total,
                    const std::string& outputPath, ProgressSink& sink, StopFlag& stop,
                    GifFileLimit* limit) {
  const int threads = workerThreadCount();
  PipelineRun run{job, texts, sink, stop, total, threads, gifWindows(job.frameArea(), threads),
                  0,   0,     {}};
  OutputTarget target;
  TemporaryOutput temporary;
  std::string failure;
  if (!resolveOutputTarget(outputPath, target, failure) ||
      !temporary.create(target, ".gif", failure))
    return failTarget(run, failure);
  int writeError = 0;
  FILE* file = openRecordingStream(temporary.fd(), writeError);
  if (!file) return failRun(run, systemErrorText(target.path));
  GifStreamWriter writer(file, run.total);
  const bool streamed = streamFrames(run, writer);
  if (streamed && !stopRequested(run)) {
    run.sink.setText(tx(WritingText));
    run.sink.setStopEnabled(false);
    failure = writer.finish();
    if (std::fflush(file) != 0 && failure.empty()) failure = "MagickWriteImages() failed";
  } else {
    failure = run.writeFailure;
  }
  std::fclose(file);
  if (!streamed && failure.empty()) return false;
  if (!failure.empty()) failure = writeFailureText(failure, target.path, writeError);
  if (failure.empty() && limit && !withinLimit(*limit, temporary.fd(), failure)) return false;
  if (failure.empty()) temporary.commit(failure);
  if (!failure.empty()) return failRun(run, failure);
  return true;
}
