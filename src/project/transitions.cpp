#include "project/transitions.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>

#include "common/ordered_work.h"
#include "common/output_file.h"
#include "common/services.h"
#include "common/status_progress.h"
#include "common/text.h"
#include "common/worker_threads.h"
#include "image/fast_png.h"
#include "image/image.h"
#include "project/frame_files.h"
#include "project/status_texts.h"
#include "project/thumbnail.h"

namespace {
// One in-between image: `earlier` faded to `weight` laid over `fitted` (the
// later frame already fitted into the earlier frame's size on the background).
WandPtr blendFrames(MagickWand* earlier, MagickWand* fitted, double weight) {
  size_t width = MagickGetImageWidth(earlier);
  size_t height = MagickGetImageHeight(earlier);
  WandPtr copy(CloneMagickWand(earlier));
  WandPtr canvas(CloneMagickWand(fitted));
  if (!copy || !canvas) return nullptr;
  if (MagickGetImageAlphaChannel(copy.get()) == MagickTrue)
    MagickEvaluateImageChannel(copy.get(), OpacityChannel, MultiplyEvaluateOperator, weight);
  else
    MagickSetImageOpacity(copy.get(), weight);
  MagickCompositeImage(canvas.get(), copy.get(), OverCompositeOp, 0, 0);
  MagickCropImage(canvas.get(), width, height, 0, 0);
  return canvas;
}

const char* progressFormat(int selected) {
  if (selected > 99) return "创建过渡动画: %3d / %d";
  if (selected >= 10) return "创建过渡动画: %2d / %d";
  return "创建过渡动画: %d / %d";
}

// What one run has added so far, so that a failure can take it back.
struct TransitionRun {
  std::vector<const FrameEntry*> entries;
  std::vector<std::string> files;

  void rollBack(FrameList& frames) {
    for (const FrameEntry* entry : entries)
      for (int row = 0; row < frames.count(); ++row)
        if (frames.at(row) == entry) {
          frames.removeAt(row);
          break;
        }
    for (const std::string& file : files) std::remove(file.c_str());
  }
};

bool stopRequested(const AddContext& context) { return context.stop && context.stop->load(); }

bool readSource(MagickWand* wand, const std::string& path) {
  if (readImage(wand, path) == 1) return true;
  showMessage(format("读取图片：%s 出错", path.c_str()), titles::Error, MessageIcon::Error);
  return false;
}

// Removes the frame files made for a pair that did not finish (those already
// added are the run's to take back).
bool discardAll(std::vector<NewFile>& files, const TransitionRun& run) {
  for (NewFile& file : files) {
    const bool added = std::find(run.files.begin(), run.files.end(), file.path()) != run.files.end();
    if (!added) file.discard();
  }
  return false;
}

// The N in-between frames of one pair, blended and written on the worker
// threads (each into a file made beforehand, in order), their thumbnails made
// from the pictures in memory. Per frame: 0 when its file holds its picture,
// else the system's error number of the failed write (or EIO).
std::vector<int> writeBlends(const AddContext& context, MagickWand* earlier, MagickWand* fitted,
                              std::vector<NewFile>& files) {
  const int count = static_cast<int>(files.size());
  std::mutex sourceLock;  // the two sources are cloned one at a time
  OrderedWork<int> work(
      count, workerThreadCount(),
      [&](int k) {
        if (!files[static_cast<size_t>(k)].valid()) return EIO;
        const double weight = 1.0 - (k + 1) * (1.0 / (count + 1));
        WandPtr earlierCopy, fittedCopy;
        {
          std::lock_guard<std::mutex> lock(sourceLock);
          earlierCopy.reset(CloneMagickWand(earlier));
          fittedCopy.reset(CloneMagickWand(fitted));
        }
        if (!earlierCopy || !fittedCopy) return EIO;
        WandPtr canvas = blendFrames(earlierCopy.get(), fittedCopy.get(), weight);
        if (!canvas) return EIO;
        NewFile& file = files[static_cast<size_t>(k)];
        // A frame file is read back once or twice and then deleted: written
        // fast, on this thread, rather than small.
        errno = 0;
        if (!writeFastPng(canvas.get(), file.fd()) || !file.close()) return errno ? errno : EIO;
        rememberThumbnailOf(file.path(), canvas.get());
        return 0;
      },
      [&] { return stopRequested(context); });
  std::vector<int> results(static_cast<size_t>(count), EIO);
  for (int k = 0; k < count; ++k) results[static_cast<size_t>(k)] = work.take(k).value_or(EIO);
  return results;
}

// The N frames after row `row`. False after the message for an unreadable
// source or an unwritable frame file.
bool addTransitionsAfter(AddContext& context, int row, int frameCount, float delay,
                         const std::string& backgroundColour, TransitionRun& run) {
  int next = row + 1 < context.frames.count() ? row + 1 : 0;
  WandPtr earlier = newWand();
  WandPtr later = newWand();
  if (!readSource(earlier.get(), context.frames.at(row)->sourcePath)) return false;
  if (!readSource(later.get(), context.frames.at(next)->sourcePath)) return false;
  // The later frame as a frame is fitted to the output: scaled down to fit,
  // centred, on the background; the same for every in-between frame.
  WandPtr fitted = fitToCanvas(static_cast<int>(MagickGetImageWidth(earlier.get())),
                               static_cast<int>(MagickGetImageHeight(earlier.get())),
                               WandPtr(CloneMagickWand(later.get())), backgroundColour);
  std::vector<NewFile> files;
  std::string path;
  for (int i = 0; fitted && i < frameCount; ++i) {
    files.push_back(createFrameFile("png", path));
    if (!files.back().valid()) break;
  }
  const int createFailure = errno;
  std::vector<int> written;
  if (fitted && static_cast<int>(files.size()) == frameCount && files.back().valid())
    written = writeBlends(context, earlier.get(), fitted.get(), files);
  // The in-between frames follow row `row` in order; one the add refuses
  // (its notice written) leaves no gap that would put the next one after
  // the later frame.
  int insertAt = row + 1;
  for (int i = 0; i < frameCount; ++i) {
    const bool made = i < static_cast<int>(written.size());
    if (!made || written[static_cast<size_t>(i)] != 0) {
      if (stopRequested(context)) return discardAll(files, run);
      const bool named = i < static_cast<int>(files.size()) && !files[static_cast<size_t>(i)].path().empty();
      const std::string failed = named ? files[static_cast<size_t>(i)].path() : path;
      errno = made ? written[static_cast<size_t>(i)] : createFailure;
      const std::string reason = fitted ? "\n\n" + systemErrorText(failed) : "";
      discardAll(files, run);
      showMessage("创建过渡动画帧图片时发生错误" + reason, titles::Error, MessageIcon::Error);
      return false;
    }
    const std::string& file = files[static_cast<size_t>(i)].path();
    run.files.push_back(file);
    if (addTransitionImage(context, file, delay, insertAt) == 1)
      run.entries.push_back(context.frames.at(insertAt++));
  }
  return true;
}
}  // namespace

float transitionDelay(int frameCount) {
  static const float delays[9] = {0.10f, 0.09f, 0.08f, 0.07f, 0.07f, 0.06f, 0.06f, 0.05f, 0.04f};
  return delays[std::clamp(frameCount, 1, 9) - 1];
}

bool addTransitions(AddContext& context, int frameCount, const std::vector<int>& selectedRows,
                    const std::string& backgroundColour) {
  frameCount = std::clamp(frameCount, 1, 9);
  std::vector<int> rows;
  for (int row : selectedRows)
    if (context.frames.at(row)) rows.push_back(row);
  std::sort(rows.begin(), rows.end(), std::greater<int>());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());

  int count = context.frames.count();
  int selected = static_cast<int>(rows.size());
  int adding = frameCount * selected;
  if (count + adding > MaxFrames) {
    showMessage(format("已添加图片(%d) + 将要添加的过渡动画图片(%d) = %d 张\n\n不能超过 %d 张图片！",
                       count, adding, count + adding, MaxFrames),
                titles::Notice, MessageIcon::Warning);
    return false;
  }
  float delay = transitionDelay(frameCount);
  TransitionRun run;
  int k = 0;
  // From the last row down: inserting after a row leaves the rows still to
  // visit where they are.
  for (int row : rows) {
    showStatusProgress(progressFormat(selected), ++k, selected);
    if (stopRequested(context) ||
        !addTransitionsAfter(context, row, frameCount, delay, backgroundColour, run)) {
      run.rollBack(context.frames);
      refreshFrameStatus(context.frames);
      return false;
    }
  }
  refreshFrameStatus(context.frames);
  return true;
}

int removeAllTransitions(FrameList& frames) {
  int removed = 0;
  for (int row = frames.count() - 1; row >= 0; --row)
    if (frames.at(row)->isTransition == 1) {
      frames.removeAt(row);
      ++removed;
    }
  refreshFrameStatus(frames);
  return removed;
}
