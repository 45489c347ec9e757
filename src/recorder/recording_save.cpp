#include "recorder/recording_save.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/services.h"
#include "common/text.h"
#include "common/translation.h"
#include "image/failure_cause.h"
#include "image/magick_environment.h"
#include "image/wand.h"
#include "platform/new_files.h"
#include "project/add_images.h"
#include "project/frame_list.h"
#include "recorder/recording_timing.h"
#include "render/gif_colour_steps.h"
#include "render/gif_pipeline.h"
#include "video/mp4_encode.h"
#include "video/mp4_frame_source.h"

namespace {

const GifJobTexts RecordingTexts = {N_("加载帧: "), N_("处理帧: "), N_("优化帧...")};
const char* const ProcessingLabel = N_("处理帧");
const char* const ImportWriteError = N_("MagickWriteImage() 发生错误：\n\n%s %s %lu %s");
const char* const NoImageData = N_("没有图像数据");

// The library's complaint about the last call on `wand` with its cause (a
// full disk, the cache limit); "" when it went well (warnings do not count).
std::string libraryFailure(MagickWand* wand, bool succeeded, const char* operation) {
  const ExceptionType severity = MagickGetExceptionType(wand);
  if (succeeded && severity < ErrorException) {
    if (severity != UndefinedException) MagickClearException(wand);
    return "";
  }
  return libraryFailureCause(takeWandException(wand), operation);
}

// A recording's GIF: the frames as captured, each decoded from its bytes,
// the colour steps of the save dialog, the recorded delays.
class RecordingGifJob : public GifJob {
public:
  RecordingGifJob(const Recording& recording, const RecordingGifChoices& choices)
      : recording_(recording), choices_(choices), delays_(recordedGifDelays(recording)) {}

  size_t frameArea() const override {
    return static_cast<size_t>(std::max(recording_.width, 1)) *
           static_cast<size_t>(std::max(recording_.height, 1));
  }

  MadeFrame make(int index) override {
    MadeFrame frame;
    const EncodedImage& bytes = recording_.frames[static_cast<size_t>(index)];
    WandPtr image = newWand();
    const MagickBooleanType read =
        bytes.empty() ? MagickFalse : MagickReadImageBlob(image.get(), bytes.data(), bytes.size());
    const std::string unreadable =
        bytes.empty() ? std::string(tx(NoImageData))
                      : libraryFailure(image.get(), read != MagickFalse, "MagickReadImageBlob()");
    // The frame's number says which one; the library alone names none.
    if (!unreadable.empty()) {
      frame.failure = unreadableFrameText(index + 1, unreadable);
      return frame;
    }
    // The optimisation takes every frame whole, on the canvas of the first.
    MagickWand* wand = image.get();
    const MagickBooleanType paged =
        MagickSetImagePage(wand, MagickGetImageWidth(wand), MagickGetImageHeight(wand), 0, 0);
    frame.failure = libraryFailure(wand, paged != MagickFalse, "MagickSetImagePage()");
    if (frame.failure.empty()) frame.image = std::move(image);
    return frame;
  }

  bool optimisesLayers() const override { return true; }

  std::string handOver(MagickWand*, int) override { return ""; }

  ColouredFrame colour(WandPtr frame, int) override {
    MagickWand* wand = frame.get();
    const bool single = recording_.frames.size() < 2;
    std::string failure = posterize(wand, choices_.ditherLevel);
    if (failure.empty()) failure = markAsGif(wand);
    if (failure.empty() && choices_.colourCount > 0)
      failure = quantise(wand, choices_.colourCount, 0);
    // " 默认": the GIF encoder's own palette, by a round trip through it;
    // a single frame leaves it to the writer.
    else if (failure.empty() && !single)
      failure = roundTripThroughGif(wand);
    if (failure.empty()) failure = markAsGif(wand);
    return {std::move(frame), failure, {}, {}};
  }

  std::string settle(ColouredFrame& frame, int index) override {
    if (recording_.frames.size() < 2) return "";
    MagickWand* wand = frame.image.get();
    const size_t delay = static_cast<size_t>(delays_.at(static_cast<size_t>(index)));
    std::string failure = libraryFailure(wand, MagickSetImageDelay(wand, delay) != MagickFalse,
                                         "MagickSetImageDelay()");
    if (failure.empty() && index == 0) failure = setLoop(wand, choices_.loop);
    return failure;
  }

  std::string libraryFailure(MagickWand* wand, bool succeeded, const char* operation) override {
    return ::libraryFailure(wand, succeeded, operation);
  }

private:
  const Recording& recording_;
  const RecordingGifChoices& choices_;
  const std::vector<int> delays_;
};

std::string systemError(const std::string& path) {
  return format("%s: %s", path.c_str(), std::strerror(errno));
}

// The bytes are already the frame's file image: written as they are, so a
// JPEG is not compressed a second time. Into a new file only (see
// new_files.h), so a name planted in the WorkFolder is never written through.
bool writeFrameFile(NewFile& file, const EncodedImage& bytes, std::string& failure) {
  bool ok = !bytes.empty() && writeWholeBuffer(file.fd(), bytes.data(), bytes.size());
  if (!ok) failure = bytes.empty() ? file.path() + ": empty frame" : systemError(file.path());
  if (!file.close() && ok) {
    ok = false;
    failure = systemError(file.path());
  }
  if (!ok) file.discard();
  return ok;
}

// Taken names passed over before the import gives up.
constexpr int FrameNameAttempts = 10000;

}  // namespace

int recordingColourCount(int entry) {
  static const int counts[] = {0, 512, 384, 256, 192, 128, 96, 64, 32, 16, 8, 4, 2};
  if (entry < 0 || entry > 12) return 0;
  return counts[entry];
}

int recordingDitherLevel(int entry) {
  static const int levels[] = {0, 32, 24, 20, 18, 16, 14, 12, 10, 8, 6};
  if (entry < 0 || entry > 10) return 0;
  return levels[entry];
}

int recordingDelayCentiseconds(double frameDelay) { return static_cast<int>(frameDelay * 100); }

JobOutcome runRecordingGif(const Recording& recording, const RecordingGifChoices& choices,
                           const std::string& outputPath, ProgressSink& sink, StopFlag& stop) {
  startMagick();
  stop.store(0);
  const int total = static_cast<int>(recording.frames.size());
  sink.setRange(total);
  RecordingGifJob job(recording, choices);
  const bool finished =
      total > 0 && runGifPipeline(job, RecordingTexts, total, outputPath, sink, stop);
  const JobOutcome outcome = finished ? JobOutcome::Finished : JobOutcome::Stopped;
  sink.complete(outcome);
  return outcome;
}

std::string importFramePath(const std::string& workFolder, long long startTime, int index,
                            int recordFileFormat) {
  return format("%s/%lld-%d.%s", workFolder.c_str(), startTime, index + 1001,
                recordFileFormat != 0 ? "png" : "jpg");
}

JobOutcome runRecordingImport(const Recording& recording, int recordFileFormat,
                              const std::string& workFolder, long long startTime,
                              ImportTarget& target, ProgressSink& sink, StopFlag& stop) {
  stop.store(0);
  const int total = static_cast<int>(recording.frames.size());
  // Each frame keeps the time it was shown for, in the centiseconds a GIF
  // made from the frame list gives it again.
  const std::vector<int> delays = recordedGifDelays(recording);
  sink.setRange(total);
  int nameIndex = 0;
  for (int i = 0; i < total && stop.load() == 0; ++i) {
    sink.setText(frameProgressText(tx(ProcessingLabel), i + 1, total));
    sink.setPosition(i + 1);
    // A name already taken (by an earlier recording, or planted) is passed
    // over for the next number, keeping the files in recording order.
    std::string path;
    NewFile file = createFirstFreeFile(
        [&] { return importFramePath(workFolder, startTime, nameIndex++, recordFileFormat); },
        FrameNameAttempts, path);
    std::string failure = file.valid() ? "" : systemError(path);
    if (!file.valid() ||
        !writeFrameFile(file, recording.frames[static_cast<size_t>(i)], failure)) {
      showMessage(format(tx(ImportWriteError), "dialog_screen_record_save", "unknown", 673ul,
                         failure.c_str()),
                  tx(titles::Error), MessageIcon::Error);
      stop.store(1);
      break;
    }
    if (target.frameCount() >= MaxFrames) {
      showFrameLimitWarning();
      stop.store(1);
      break;
    }
    target.addFrame(path, static_cast<float>(delays[static_cast<size_t>(i)] / 100.0));
  }
  const JobOutcome outcome = stop.load() != 0 ? JobOutcome::Stopped : JobOutcome::Finished;
  sink.complete(outcome);
  return outcome;
}
