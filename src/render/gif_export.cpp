#include "render/gif_export.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include "common/services.h"
#include "common/text.h"
#include "render/magick_environment.h"

namespace {

const char* const LibraryErrorMessage = "错误：%s\n\n请进入官网联系我们的客服。";
const char* const LoadingLabel = "加载图片: ";
const char* const ProcessingLabel = "处理图片: ";
const char* const OptimisingText = "优化图片...";
const char* const WritingText = "正在生成gif动态图...";
// Above this many frames the optimisation gets its own status text.
constexpr int OptimiseNoticeFrames = 20;

struct ExportRun {
  const FrameList& frames;
  const RenderContext& context;
  ProgressSink& sink;
  StopFlag& stop;
  int total;
};

bool stopRequested(const ExportRun& run) { return run.stop.load() != 0; }

// Shows the library's complaint and stops the run: a sequence with a failed
// frame is never written.
void failRun(ExportRun& run, const std::string& libraryText) {
  showMessage(format(LibraryErrorMessage, libraryText.c_str()), titles::Error, MessageIcon::Error);
  run.stop.store(1);
}

// The library's error for the last operation on `wand`, or "" when it went
// well. Warnings do not fail a frame. `operation` names the call when the
// library gave no text of its own.
std::string libraryFailure(MagickWand* wand, bool succeeded, const char* operation) {
  const ExceptionType severity = MagickGetExceptionType(wand);
  if (succeeded && severity < ErrorException) {
    if (severity != UndefinedException) MagickClearException(wand);
    return "";
  }
  std::string text = takeWandException(wand);
  return text.empty() ? format("%s failed", operation) : text;
}

// Checks one library call on a frame; false after the run has been failed.
bool checked(ExportRun& run, MagickWand* wand, MagickBooleanType result, const char* operation) {
  std::string failure = libraryFailure(wand, result != MagickFalse, operation);
  if (failure.empty()) return true;
  failRun(run, failure);
  return false;
}

std::string progressText(const char* label, int n, int total) {
  if (total >= 100) return format("%s%3d / %d", label, n, total);
  if (total >= 10) return format("%s%2d / %d", label, n, total);
  return format("%s%d / %d", label, n, total);
}

// Loading fills the first half of the bar, processing the second.
void reportLoading(ExportRun& run, int n) {
  run.sink.setText(progressText(LoadingLabel, n, run.total));
  run.sink.setPosition(static_cast<int>((n - 1) * 0.5));
}

void reportProcessing(ExportRun& run, int n) {
  run.sink.setText(progressText(ProcessingLabel, n, run.total));
  run.sink.setPosition(static_cast<int>(run.total * 0.5 + (n - 1) * 0.5));
}

// One rendered frame; depends on nothing but its entry and the context, so
// frames can be rendered on several threads and consumed in order.
struct RenderedFrame {
  WandPtr image;        // null when the file could not be read (already reported)
  std::string failure;  // the library's error while rendering
};

RenderedFrame renderForSequence(const FrameEntry& entry, const RenderContext& context) {
  RenderedFrame frame;
  frame.image = renderFrame(entry, RenderMode::GifMode, context);
  if (frame.image) frame.failure = libraryFailure(frame.image.get(), true, "renderFrame()");
  return frame;
}

// Load: every frame rendered and appended to the sequence, in list order.
bool loadFrames(ExportRun& run, MagickWand* sequence) {
  for (int index = 0; index < run.total; ++index) {
    if (stopRequested(run)) return false;
    reportLoading(run, index + 1);
    RenderedFrame frame = renderForSequence(*run.frames.at(index), run.context);
    if (!frame.image) {
      run.stop.store(1);  // unreadable file: renderFrame has told the user
      return false;
    }
    if (!frame.failure.empty()) {
      failRun(run, frame.failure);
      return false;
    }
    // Frames passed through unchanged keep their source's page geometry;
    // the optimiser refuses a sequence whose pages differ.
    MagickWand* image = frame.image.get();
    const MagickBooleanType paged =
        MagickSetImagePage(image, MagickGetImageWidth(image), MagickGetImageHeight(image), 0, 0);
    if (!checked(run, image, paged, "MagickSetImagePage()") ||
        !checked(run, sequence, MagickAddImage(sequence, image), "MagickAddImage()"))
      return false;
  }
  return true;
}

// Optimise: the library trims each frame to what changed. Not in mode 3,
// whose frames are each drawn on a cleared canvas.
WandPtr optimiseFrames(ExportRun& run, WandPtr sequence) {
  if (stopRequested(run)) return nullptr;
  if (run.total > OptimiseNoticeFrames) run.sink.setText(OptimisingText);
  if (run.context.output.backgroundMode == 3) return sequence;
  WandPtr optimised(MagickOptimizeImageLayers(sequence.get()));
  if (!optimised) {
    failRun(run, libraryFailure(sequence.get(), false, "MagickOptimizeImageLayers()"));
    return nullptr;
  }
  if (!checked(run, optimised.get(), MagickTrue, "MagickOptimizeImageLayers()")) return nullptr;
  return optimised;
}

bool posterize(ExportRun& run, MagickWand* wand, int levels) {
  if (levels <= 0) return true;
  const std::string map = format("o8x8,%d", levels);
  return checked(run, wand, MagickOrderedPosterizeImage(wand, map.c_str()),
                 "MagickOrderedPosterizeImage()");
}

bool quantise(ExportRun& run, MagickWand* wand, int colourCount) {
  return checked(run, wand,
                 MagickQuantizeImage(wand, static_cast<size_t>(colourCount),
                                     MagickGetImageColorspace(wand), 0, MagickFalse, MagickFalse),
                 "MagickQuantizeImage()");
}

// Colour " 默认": the GIF encoder's own palette reduction, applied by encoding
// the frame in memory and reading it back.
bool roundTripThroughGif(ExportRun& run, MagickWand* frame) {
  size_t length = 0;
  unsigned char* blob = MagickGetImageBlob(frame, &length);
  if (!blob || length == 0) {
    if (blob) MagickRelinquishMemory(blob);
    failRun(run, libraryFailure(frame, false, "MagickGetImageBlob()"));
    return false;
  }
  ClearMagickWand(frame);
  MagickBooleanType read = MagickReadImageBlob(frame, blob, length);
  MagickRelinquishMemory(blob);
  return checked(run, frame, read, "MagickReadImageBlob()");
}

// A project of one frame is a still GIF: colour settings, no delay, no loop.
bool processSingleFrame(ExportRun& run, MagickWand* sequence, MagickWand* output, int levels) {
  const int colourCount = run.context.output.colourCount;
  if (!posterize(run, sequence, levels)) return false;
  if (colourCount > 0) {
    if (!checked(run, sequence, MagickSetImageFormat(sequence, "GIF"), "MagickSetImageFormat()"))
      return false;
    if (!quantise(run, sequence, colourCount)) return false;
  }
  return checked(run, output, MagickAddImage(output, sequence), "MagickAddImage()");
}

bool processFrame(ExportRun& run, MagickWand* frame, int levels) {
  const int colourCount = run.context.output.colourCount;
  if (!posterize(run, frame, levels)) return false;
  if (!checked(run, frame, MagickSetImageFormat(frame, "GIF"), "MagickSetImageFormat()"))
    return false;
  return colourCount > 0 ? quantise(run, frame, colourCount) : roundTripThroughGif(run, frame);
}

// Colour, disposal, delay and loop count, frame by frame, into `output`.
bool processFrames(ExportRun& run, MagickWand* sequence, MagickWand* output, int levels) {
  const OutputSettings& settings = run.context.output;
  MagickResetIterator(sequence);
  for (int n = 1; MagickNextImage(sequence) != MagickFalse; ++n) {
    if (stopRequested(run)) return false;
    reportProcessing(run, n);
    const FrameEntry* entry = run.frames.at(n - 1);
    WandPtr frame(MagickGetImage(sequence));
    if (!frame) {
      failRun(run, libraryFailure(sequence, false, "MagickGetImage()"));
      return false;
    }
    if (!processFrame(run, frame.get(), levels)) return false;
    // Every frame but the last is cleared to the background before the next.
    if (settings.backgroundMode == 3 && n != 1 &&
        !checked(run, output, MagickSetImageDispose(output, BackgroundDispose),
                 "MagickSetImageDispose()"))
      return false;
    const double delay = entry ? entry->delay : 0.0;
    if (!checked(run, frame.get(),
                 MagickSetImageDelay(frame.get(), static_cast<size_t>(gifDelayCentiseconds(delay))),
                 "MagickSetImageDelay()"))
      return false;
    if (!checked(run, output, MagickAddImage(output, frame.get()), "MagickAddImage()"))
      return false;
    // "loop" = "3" is read back as three plays (the file holds two repeats).
    if (n == 1) {
      const std::string loop = format("%d", settings.loopIndex);
      if (!checked(run, output, MagickSetImageProperty(output, "loop", loop.c_str()),
                   "MagickSetImageProperty()"))
        return false;
    }
  }
  return !stopRequested(run);
}

// Written through a stream, the library takes each image's format from its
// source file name (a PNG frame would make the file a PNG of one frame), so
// every image is marked as GIF and loses that name; writing starts at the
// current image, so the iterator goes back to the first.
bool markAllAsGif(ExportRun& run, MagickWand* output) {
  if (!checked(run, output, MagickSetFormat(output, "gif"), "MagickSetFormat()")) return false;
  MagickResetIterator(output);
  while (MagickNextImage(output) != MagickFalse) {
    if (!checked(run, output, MagickSetImageFormat(output, "GIF"), "MagickSetImageFormat()") ||
        !checked(run, output, MagickSetImageFilename(output, ""), "MagickSetImageFilename()"))
      return false;
  }
  MagickResetIterator(output);
  return true;
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The permission bits a newly created file would get; an existing target
// keeps its own.
mode_t newFileMode(const std::string& target) {
  struct stat existing;
  if (stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
    return existing.st_mode & 07777;
  mode_t mask = 022;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Umask:", 0) == 0)
      mask = static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8)) & 0777;
  return 0666 & ~mask;
}

std::string systemError(const std::string& path) {
  return format("%s: %s", path.c_str(), std::strerror(errno));
}

// Write: into a fresh file beside the target, renamed over it only when the
// whole GIF is on disk. The file is handed to the library as a stream, so
// nothing in the path is read as a format prefix or a frame pattern.
bool writeGif(ExportRun& run, MagickWand* output, const std::string& target) {
  // A file the user may not write stays as it is, as a direct write would.
  if (access(target.c_str(), F_OK) == 0 && access(target.c_str(), W_OK) != 0) {
    failRun(run, systemError(target));
    return false;
  }
  std::string temporary = folderOf(target) + "/.pelorin-gif-XXXXXX.gif";
  std::vector<char> name(temporary.begin(), temporary.end());
  name.push_back('\0');
  const int fd = mkstemps(name.data(), 4);
  if (fd < 0) {
    failRun(run, systemError(target));
    return false;
  }
  temporary = name.data();
  fchmod(fd, newFileMode(target));
  FILE* file = fdopen(fd, "wb");
  if (!file) {
    failRun(run, systemError(target));
    close(fd);
    unlink(temporary.c_str());
    return false;
  }
  const MagickBooleanType written = MagickWriteImagesFile(output, file);
  std::string failure = libraryFailure(output, written != MagickFalse, "MagickWriteImages()");
  if (failure.empty() && (std::fflush(file) != 0 || fsync(fd) != 0)) failure = systemError(target);
  if (std::fclose(file) != 0 && failure.empty()) failure = systemError(target);
  if (failure.empty() && std::rename(temporary.c_str(), target.c_str()) != 0)
    failure = systemError(target);
  if (!failure.empty()) {
    unlink(temporary.c_str());
    failRun(run, failure);
    return false;
  }
  return true;
}

bool exportFrames(ExportRun& run, const std::string& outputPath) {
  WandPtr sequence = newWand();
  WandPtr output = newWand();
  if (!loadFrames(run, sequence.get())) return false;
  sequence = optimiseFrames(run, std::move(sequence));
  if (!sequence) return false;

  const int levels = uniformityLevels(run.context.output.uniformityIndex);
  const bool processed = run.total <= 1
                             ? processSingleFrame(run, sequence.get(), output.get(), levels)
                             : processFrames(run, sequence.get(), output.get(), levels);
  sequence.reset();
  if (!processed || !markAllAsGif(run, output.get())) return false;

  if (stopRequested(run)) return false;
  run.sink.setText(WritingText);
  run.sink.setStopEnabled(false);
  return writeGif(run, output.get(), outputPath);
}

}  // namespace

int gifDelayCentiseconds(double delaySeconds) {
  // The file's field holds 16 bits; a delay beyond it (or no number) must not
  // reach an undefined float-to-int conversion or wrap around.
  const double centiseconds = (delaySeconds + 0.00012) * 100;
  if (!(centiseconds > 0)) return 0;
  if (centiseconds >= MaxGifDelayCentiseconds) return MaxGifDelayCentiseconds;
  return static_cast<int>(centiseconds);
}

int uniformityLevels(int uniformityIndex) {
  static const int levels[] = {0, 32, 24, 20, 18, 16, 14, 12, 10, 8, 6};
  if (uniformityIndex < 0 || uniformityIndex > 10) return 0;
  return levels[uniformityIndex];
}

JobOutcome runGifExport(const FrameList& frames, const RenderContext& context,
                        const std::string& outputPath, ProgressSink& sink, StopFlag& stop) {
  startMagick();
  ExportRun run{frames, context, sink, stop, frames.count()};
  sink.setRange(run.total);
  const bool finished = run.total > 0 && exportFrames(run, outputPath);
  const JobOutcome outcome = finished ? JobOutcome::Finished : JobOutcome::Stopped;
  sink.complete(outcome);
  return outcome;
}
