#include "video/mp4_encode.h"

#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

#include "common/output_file.h"
#include "common/ordered_work.h"
#include "common/services.h"
#include "common/translation.h"
#include "common/worker_threads.h"
#include "common/text.h"
#include "image/failure_cause.h"
#include "video/mp4_messages.h"
#include "video/mp4_pipeline.h"
#include "video/mp4_settings.h"
#include "video/tick_count.h"

namespace {

struct BlobDeleter {
  void operator()(unsigned char* bytes) const { MagickRelinquishMemory(bytes); }
};
using JpegBytes = std::unique_ptr<unsigned char, BlobDeleter>;

// A frame the source could not make; the source has shown its own message.
const char* const SourceFailed = "source";

bool stopRequested(const Mp4EncodeRequest& request) {
  return request.stop && request.stop->load() != 0;
}

// JPEG bytes at 4:2:0, so that the decoder gives the colour scaler's format.
JpegBytes encodeJpeg(WandPtr image, size_t& size) {
  MagickSetImageFormat(image.get(), "JPEG");
  MagickSetImageProperty(image.get(), "jpeg:sampling-factor", "4:2:0");
  size = 0;
  return JpegBytes(MagickGetImageBlob(image.get(), &size));
}

// One frame rendered, compressed as JPEG and decoded again into the
// encoder's picture, ready to be encoded.
struct PreparedFrame {
  FramePtr picture;
  const char* failure = nullptr;
  std::vector<MessageRequest> messages;  // shown when the frame's turn comes
};

PreparedFrame preparePicture(Mp4FrameSource& source, Mp4Pipeline& pipeline, int index) {
  PreparedFrame frame;
  HeldMessages hold(frame.messages);
  WandPtr image = source.prepareFrame(index);
  if (!image) {
    frame.failure = SourceFailed;
    return frame;
  }
  size_t size = 0;
  JpegBytes jpeg = encodeJpeg(std::move(image), size);
  if (!jpeg || size == 0) {
    frame.failure = mp4_errors::Decode;
    return frame;
  }
  frame.failure = pipeline.preparePicture(jpeg.get(), size, frame.picture);
  return frame;
}

class Mp4Run {
public:
  explicit Mp4Run(const Mp4EncodeRequest& request) : request_(request) {}

  // The caller resets the stop flag before the run, so a stop pressed just
  // before the worker starts is honoured.
  Mp4EncodeResult run() {
    if (stopRequested(request_)) return end(nullptr, false);
    const char* error = setUp();
    if (!error) error = encodeFrames();
    // A video without a single picture plays nothing: never a success.
    if (!error && !stopRequested(request_) && picturesSubmitted_ == 0)
      error = mp4_errors::NoFrames;
    bool finished = false;
    if (!error && !stopRequested(request_)) {
      error = pipeline_->finish();
      finished = !error;
    }
    return end(error, finished);
  }

private:
  const char* setUp() {
    if (!request_.frames) return mp4_errors::NoSource;
    if (evenSize(request_.width) > MaxMp4Side || evenSize(request_.height) > MaxMp4Side) {
      errorText_ = format(mp4_errors::TooLarge, request_.width, request_.height, MaxMp4Side,
                          MaxMp4Side);
      return errorText_.c_str();
    }
    // Written beside the target and renamed over it only with its trailer.
    OutputTarget target;
    if (!resolveOutputTarget(request_.outputPath, target, errorText_) ||
        !temporary_.create(target, ".mp4", errorText_) || !temporary_.closeFd(errorText_)) {
      errorText_ = std::string(mp4_errors::FileOpen) + " " + errorText_;
      return errorText_.c_str();
    }
    Mp4PipelineSettings settings;
    settings.width = request_.width;
    settings.height = request_.height;
    settings.qmax = qmaxForQuality(request_.quality);
    settings.profile = h264ProfileName(request_.profile);
    settings.outputPath = temporary_.path();
    settings.encoderName = request_.encoderName;
    if (request_.progress) request_.progress->setRange(request_.frames->frameCount());
    return pipeline_->open(settings);
  }

  // Frames are rendered, compressed and decoded again on the pool, a window
  // ahead of the encoder, which takes them in order. Their messages wait for
  // their turn.
  const char* encodeFrames() {
    Mp4FrameSource& source = *request_.frames;
    Mp4Pipeline& pipeline = *pipeline_;
    const int total = source.frameCount();
    OrderedWork<PreparedFrame> work(
        total, workerThreadCount(),
        [&source, &pipeline](int index) { return preparePicture(source, pipeline, index); },
        [this] { return stopRequested(request_); });
    float tickCarry = 0;
    for (int index = 0; index < total; ++index) {
      if (stopRequested(request_)) return nullptr;
      reportFrame(source.progressLabel(), index + 1, total);
      std::optional<PreparedFrame> frame = work.take(index);
      // A frame the stop cut short is dropped with whatever it held.
      if (!frame || stopRequested(request_)) return nullptr;
      showHeldMessages(frame->messages);
      if (frame->failure) return frame->failure;
      int repeats = repeatCount(source.frameDelay(index), tickCarry);
      for (int tick = 0; tick < repeats && !stopRequested(request_); ++tick) {
        if (const char* error = pipeline_->submitPicture(frame->picture.get())) return error;
        ++picturesSubmitted_;
        if (request_.packetWritten) request_.packetWritten(pipeline_->packetsWritten());
      }
    }
    return nullptr;
  }

  void reportFrame(const char* label, int frame, int total) {
    if (!request_.progress) return;
    request_.progress->setText(frameProgressText(label, frame, total));
    request_.progress->setPosition(frame);
  }

  // A run with its trailer written is finished, even when the stop button
  // was pressed after the last frame.
  Mp4EncodeResult end(const char* error, bool finished) {
    Mp4EncodeResult result;
    result.packetsWritten = pipeline_->packetsWritten();
    result.scalers = pipeline_->scalerUse();
    if (error && error != SourceFailed && error != errorText_.c_str() && pipeline_->writeError()) {
      // The step's name alone does not say that the disk is full.
      const int writeError = pipeline_->writeError();
      char reason[AV_ERROR_MAX_STRING_SIZE] = {};
      av_strerror(writeError, reason, sizeof reason);
      if (writeError == AVERROR(ENOSPC) || writeError == AVERROR(EDQUOT))
        errorText_ = format("%s %s", error, writeFailureCause(request_.outputPath, AVUNERROR(writeError)).c_str());
      else
        errorText_ = format("%s %s: %s", error, request_.outputPath.c_str(), reason);
      error = errorText_.c_str();
    }
    if (error) {
      result.failed = true;
      result.errorText = error != SourceFailed ? error : "";
      if (error != SourceFailed) showMessage(error, tx(titles::Error), MessageIcon::Error);
    }
    // Close the file before anyone hears that the run is over; only a whole
    // video replaces the target, anything else is removed with its file.
    pipeline_.reset();
    if (finished && !temporary_.commit(errorText_)) {
      finished = false;
      result.failed = true;
      result.errorText = std::string(mp4_errors::WriteTrailer) + " " + errorText_;
      showMessage(result.errorText, tx(titles::Error), MessageIcon::Error);
    }
    result.outcome = finished ? JobOutcome::Finished : JobOutcome::Stopped;
    if (request_.progress) request_.progress->complete(result.outcome);
    return result;
  }

  const Mp4EncodeRequest& request_;
  long long picturesSubmitted_ = 0;
  TemporaryOutput temporary_;
  std::string errorText_;  // a failure text made here, with its path
  std::unique_ptr<Mp4Pipeline> pipeline_ = std::make_unique<Mp4Pipeline>();
};

}  // namespace

std::string frameProgressText(const char* label, int frame, int total) {
  if (total >= 100) return format("%s: %3d / %d", label, frame, total);
  if (total >= 10) return format("%s: %2d / %d", label, frame, total);
  return format("%s: %d / %d", label, frame, total);
}

Mp4EncodeResult runMp4Encode(const Mp4EncodeRequest& request) {
  return Mp4Run(request).run();
}
