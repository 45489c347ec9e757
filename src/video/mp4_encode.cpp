#include "video/mp4_encode.h"

#include <memory>

#include "common/services.h"
#include "common/text.h"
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

class Mp4Run {
public:
  explicit Mp4Run(const Mp4EncodeRequest& request) : request_(request) {}

  Mp4EncodeResult run() {
    if (request_.stop) request_.stop->store(0);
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
    Mp4PipelineSettings settings;
    settings.width = request_.width;
    settings.height = request_.height;
    settings.qmax = qmaxForQuality(request_.quality);
    settings.profile = h264ProfileName(request_.profile);
    settings.outputPath = request_.outputPath;
    settings.encoderName = request_.encoderName;
    if (request_.progress) request_.progress->setRange(request_.frames->frameCount());
    return pipeline_->open(settings);
  }

  const char* encodeFrames() {
    Mp4FrameSource& source = *request_.frames;
    const int total = source.frameCount();
    float tickCarry = 0;
    for (int index = 0; index < total; ++index) {
      if (stopRequested(request_)) return nullptr;
      reportFrame(source.progressLabel(), index + 1, total);
      WandPtr image = source.prepareFrame(index);
      if (!image) return SourceFailed;
      size_t size = 0;
      JpegBytes jpeg = encodeJpeg(std::move(image), size);
      if (!jpeg || size == 0) return mp4_errors::Decode;
      if (const char* error = pipeline_->loadPicture(jpeg.get(), size)) return error;
      int repeats = repeatCount(source.frameDelay(index), tickCarry);
      for (int tick = 0; tick < repeats && !stopRequested(request_); ++tick) {
        if (const char* error = pipeline_->submitPicture()) return error;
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
    if (error) {
      result.failed = true;
      result.errorText = error != SourceFailed ? error : "";
      if (error != SourceFailed) showMessage(error, titles::Error, MessageIcon::Error);
    }
    result.outcome = finished ? JobOutcome::Finished : JobOutcome::Stopped;
    // Close the file before anyone hears that the run is over.
    pipeline_.reset();
    if (request_.progress) request_.progress->complete(result.outcome);
    return result;
  }

  const Mp4EncodeRequest& request_;
  long long picturesSubmitted_ = 0;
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
