#include "recorder/recording_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/output_file.h"
#include "common/services.h"
#include "common/text.h"
#include "common/translation.h"
#include "image/failure_cause.h"
#include "image/magick_environment.h"
#include "image/magick_error.h"
#include "image/wand.h"
#include "platform/new_files.h"
#include "project/add_images.h"
#include "project/frame_list.h"
#include "recorder/recording_timing.h"
#include "video/mp4_encode.h"
#include "video/mp4_frame_source.h"

namespace {

const char* const LoadingLabel = N_("加载帧");
const char* const ProcessingLabel = N_("处理帧");
const char* const OptimisingText = N_("优化帧...");
const char* const WritingText = N_("正在生成gif动态图...");
const char* const ImportWriteError = N_("MagickWriteImage() 发生错误：\n\n%s %s %lu %s");
const char* const NoImageData = N_("没有图像数据");
constexpr int OptimiseNoticeFrames = 20;

struct GifRun {
  const Recording& recording;
  const RecordingGifChoices& choices;
  ProgressSink& sink;
  StopFlag& stop;
  int total;
};

bool stopped(const GifRun& run) { return run.stop.load() != 0; }

// The library's complaint about the last call on `wand`; "" when it went
// well (warnings do not count).
std::string libraryFailure(MagickWand* wand, bool succeeded, const char* operation) {
  const ExceptionType severity = MagickGetExceptionType(wand);
  if (succeeded && severity < ErrorException) {
    if (severity != UndefinedException) MagickClearException(wand);
    return "";
  }
  return libraryFailureCause(takeWandException(wand), operation);
}

// Shows the failure and stops the run; false when it failed.
bool checked(GifRun& run, MagickWand* wand, MagickBooleanType result, const char* operation) {
  const std::string failure = libraryFailure(wand, result != MagickFalse, operation);
  if (failure.empty()) return true;
  showMagickError(failure);
  run.stop.store(1);
  return false;
}

// Load: every frame's bytes into the sequence, as captured.
bool loadFrames(GifRun& run, MagickWand* sequence) {
  for (int n = 1; n <= run.total; ++n) {
    if (stopped(run)) return false;
    run.sink.setText(frameProgressText(tx(LoadingLabel), n, run.total));
    run.sink.setPosition(static_cast<int>((n - 1) * 0.5));
    const EncodedImage& bytes = run.recording.frames[static_cast<size_t>(n - 1)];
    WandPtr frame = newWand();
    const MagickBooleanType read =
        bytes.empty() ? MagickFalse : MagickReadImageBlob(frame.get(), bytes.data(), bytes.size());
    const std::string unreadable =
        bytes.empty() ? std::string(tx(NoImageData))
                      : libraryFailure(frame.get(), read != MagickFalse, "MagickReadImageBlob()");
    if (!unreadable.empty()) {
      // The frame's number says which one; the library alone names none.
      showMagickError(unreadableFrameText(n, unreadable));
      run.stop.store(1);
      return false;
    }
    if (!checked(run, sequence, MagickAddImage(sequence, frame.get()), "MagickAddImage()"))
      return false;
  }
  return true;
}

WandPtr optimiseFrames(GifRun& run, WandPtr sequence) {
  if (stopped(run)) return nullptr;
  if (run.total > OptimiseNoticeFrames) run.sink.setText(tx(OptimisingText));
  WandPtr optimised(MagickOptimizeImageLayers(sequence.get()));
  if (!optimised) {
    checked(run, sequence.get(), MagickFalse, "MagickOptimizeImageLayers()");
    return nullptr;
  }
  return optimised;
}

bool posterize(GifRun& run, MagickWand* wand) {
  if (run.choices.ditherLevel <= 0) return true;
  const std::string map = format("o8x8,%d", run.choices.ditherLevel);
  return checked(run, wand, MagickOrderedPosterizeImage(wand, map.c_str()),
                 "MagickOrderedPosterizeImage()");
}

bool reduceColours(GifRun& run, MagickWand* wand) {
  if (!checked(run, wand, MagickSetImageFormat(wand, "GIF"), "MagickSetImageFormat()"))
    return false;
  if (run.choices.colourCount > 0)
    return checked(run, wand,
                   MagickQuantizeImage(wand, static_cast<size_t>(run.choices.colourCount),
                                       MagickGetImageColorspace(wand), 0, MagickFalse, MagickFalse),
                   "MagickQuantizeImage()");
  // " 默认": the GIF encoder's own palette, by a round trip through it.
  size_t length = 0;
  unsigned char* blob = MagickGetImageBlob(wand, &length);
  if (!blob) return checked(run, wand, MagickFalse, "MagickGetImageBlob()");
  ClearMagickWand(wand);
  const MagickBooleanType read = MagickReadImageBlob(wand, blob, length);
  MagickRelinquishMemory(blob);
  return checked(run, wand, read, "MagickReadImageBlob()");
}

bool processSingleFrame(GifRun& run, MagickWand* sequence, MagickWand* output) {
  if (!posterize(run, sequence)) return false;
  if (run.choices.colourCount > 0 && !reduceColours(run, sequence)) return false;
  return checked(run, output, MagickAddImage(output, sequence), "MagickAddImage()");
}

bool processFrames(GifRun& run, MagickWand* sequence, MagickWand* output) {
  const std::vector<int> delays = recordedGifDelays(run.recording);
  MagickResetIterator(sequence);
  for (int n = 1; MagickNextImage(sequence) != MagickFalse; ++n) {
    if (stopped(run)) return false;
    run.sink.setText(frameProgressText(tx(ProcessingLabel), n, run.total));
    run.sink.setPosition(static_cast<int>(run.total * 0.5 + (n - 1) * 0.5));
    WandPtr frame(MagickGetImage(sequence));
    if (!frame) return checked(run, sequence, MagickFalse, "MagickGetImage()");
    const size_t delay = static_cast<size_t>(delays.at(static_cast<size_t>(n - 1)));
    if (!posterize(run, frame.get()) || !reduceColours(run, frame.get()) ||
        !checked(run, frame.get(), MagickSetImageDelay(frame.get(), delay),
                 "MagickSetImageDelay()") ||
        !checked(run, output, MagickAddImage(output, frame.get()), "MagickAddImage()"))
      return false;
    if (n == 1) {
      const std::string loop = format("%d", run.choices.loop);
      if (!checked(run, output, MagickSetImageProperty(output, "loop", loop.c_str()),
                   "MagickSetImageProperty()"))
        return false;
    }
  }
  return !stopped(run);
}

std::string systemError(const std::string& path) {
  return format("%s: %s", path.c_str(), std::strerror(errno));
}

// Into a fresh file beside the target, renamed over it once the whole GIF is
// on disk; handed to the library as a stream, so nothing in the path is read
// as an option.
bool writeGif(GifRun& run, MagickWand* output, const std::string& target) {
  MagickSetFormat(output, "gif");
  MagickResetIterator(output);
  while (MagickNextImage(output) != MagickFalse) {
    MagickSetImageFormat(output, "GIF");
    MagickSetImageFilename(output, "");
  }
  MagickResetIterator(output);
  // The export's target rules: only a regular file is replaced, a link is
  // followed, the old file's owner and mode stay (see output_file.h).
  OutputTarget resolved;
  TemporaryOutput temporary;
  std::string failure;
  int writeError = 0;
  FILE* file = nullptr;
  if (resolveOutputTarget(target, resolved, failure) &&
      temporary.create(resolved, ".gif", failure)) {
    file = openRecordingStream(temporary.fd(), writeError);
    if (!file) failure = systemErrorText(resolved.path);
  }
  if (file) {
    const MagickBooleanType written = MagickWriteImagesFile(output, file);
    failure = libraryFailure(output, written != MagickFalse, "MagickWriteImages()");
    if (std::fflush(file) != 0 && failure.empty()) failure = "MagickWriteImages() failed";
    std::fclose(file);
    // The stream's own error says why (a full disk most often).
    if (!failure.empty() && writeError != 0)
      failure = writeFailureCause(resolved.path, writeError) + "\n" + failure;
    if (failure.empty()) temporary.commit(failure);
  }
  if (failure.empty()) return true;
  // A target that cannot take the file is the user's matter: no vendor text.
  if (file) showMagickError(failure);
  else showMessage(tx("错误：") + failure, tx(titles::Error), MessageIcon::Error);
  run.stop.store(1);
  return false;
}

bool makeGif(GifRun& run, const std::string& outputPath) {
  WandPtr sequence = newWand();
  WandPtr output = newWand();
  if (!loadFrames(run, sequence.get())) return false;
  sequence = optimiseFrames(run, std::move(sequence));
  if (!sequence) return false;
  const bool processed = run.total < 2 ? processSingleFrame(run, sequence.get(), output.get())
                                       : processFrames(run, sequence.get(), output.get());
  sequence.reset();
  if (!processed || stopped(run)) return false;
  run.sink.setText(tx(WritingText));
  run.sink.setStopEnabled(false);
  return writeGif(run, output.get(), outputPath);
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
  GifRun run{recording, choices, sink, stop, static_cast<int>(recording.frames.size())};
  sink.setRange(run.total);
  const bool finished = run.total > 0 && makeGif(run, outputPath);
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
