#include "project/transitions.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <optional>

#include "common/ordered_work.h"
#include "common/output_file.h"
#include "common/services.h"
#include "common/status_progress.h"
#include "common/text.h"
#include "common/translation.h"
#include "common/worker_threads.h"
#include "image/fade_blend.h"
#include "image/fast_png.h"
#include "image/image.h"
#include "project/frame_files.h"
#include "project/status_texts.h"
#include "project/thumbnail.h"

namespace {
// One in-between picture by the library: `earlier` faded to `weight` laid
// over `fitted` (the later frame already fitted into the earlier frame's
// size on the background). Both are copies of their own, changed in place.
// For the thumbnails; the frames themselves are mixed by fadeOverRow, which
// gives the same pixels.
WandPtr blendFrames(WandPtr earlier, WandPtr fitted, double weight) {
  size_t width = MagickGetImageWidth(earlier.get());
  size_t height = MagickGetImageHeight(earlier.get());
  if (MagickGetImageAlphaChannel(earlier.get()) == MagickTrue)
    MagickEvaluateImageChannel(earlier.get(), OpacityChannel, MultiplyEvaluateOperator, weight);
  else
    MagickSetImageOpacity(earlier.get(), weight);
  MagickCompositeImage(fitted.get(), earlier.get(), OverCompositeOp, 0, 0);
  // The fitted frame has the earlier frame's size already; a crop to the
  // same size would only copy every pixel.
  if (MagickGetImageWidth(fitted.get()) != width || MagickGetImageHeight(fitted.get()) != height)
    MagickCropImage(fitted.get(), width, height, 0, 0);
  return fitted;
}

const char* progressFormat(int selected) {
  if (selected > 99) return tx("创建过渡动画: %3d / %d");
  if (selected >= 10) return tx("创建过渡动画: %2d / %d");
  return tx("创建过渡动画: %d / %d");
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

// One pair's sources: the earlier frame, and the later frame fitted into the
// earlier frame's size as a frame is fitted to the output (scaled down to
// fit, centred, on the background), the same for all its in-between frames;
// their pixels, and both shrunk for the thumbnails.
struct PairSources {
  int row = 0;
  Pixels16 earlier;
  Pixels16 fitted;
  WandPtr earlierThumbnail, fittedThumbnail;
  bool ready = false;      // everything above is made
  std::string unreadable;  // the source that could not be read
};

// A batch's source pictures, each file decoded once however many pairs
// share it (the last row's later frame is the first row's picture).
struct DecodedSources {
  std::vector<std::string> paths;
  std::vector<WandPtr> pictures;  // null: the file could not be read

  const WandPtr& of(const std::string& path) const {
    const auto at = std::find(paths.begin(), paths.end(), path);
    return pictures[static_cast<size_t>(at - paths.begin())];
  }
};

std::string sourcePath(const AddContext& context, int row) {
  return context.frames.at(row)->sourcePath;
}

int nextRow(const AddContext& context, int row) {
  return row + 1 < context.frames.count() ? row + 1 : 0;
}

// False on a stop.
bool decodeSources(const AddContext& context, const std::vector<int>& rows,
                   DecodedSources& sources) {
  for (int row : rows)
    for (int source : {row, nextRow(context, row)}) {
      const std::string path = sourcePath(context, source);
      if (std::find(sources.paths.begin(), sources.paths.end(), path) == sources.paths.end())
        sources.paths.push_back(path);
    }
  OrderedWork<WandPtr> reads(
      static_cast<int>(sources.paths.size()), workerThreadCount(),
      [&](int i) {
        WandPtr picture = newWand();
        if (readImage(picture.get(), sources.paths[static_cast<size_t>(i)]) != 1) return WandPtr();
        return picture;
      },
      [&] { return stopRequested(context); });
  for (int i = 0; i < static_cast<int>(sources.paths.size()); ++i) {
    std::optional<WandPtr> picture = reads.take(i);
    if (!picture) return false;
    sources.pictures.push_back(std::move(*picture));
  }
  return true;
}

// The pair after `row`, its later picture fitted (a scaling when the sizes
// differ). The decoded pictures are shared: each pair works on copies,
// made one at a time.
PairSources fitPair(const AddContext& context, const DecodedSources& sources, int row,
                    const std::string& backgroundColour, std::mutex& sourceLock) {
  PairSources pair;
  pair.row = row;
  const std::string earlierPath = sourcePath(context, row);
  const std::string laterPath = sourcePath(context, nextRow(context, row));
  const WandPtr& earlier = sources.of(earlierPath);
  const WandPtr& later = sources.of(laterPath);
  if (!earlier || !later) {
    pair.unreadable = earlier ? laterPath : earlierPath;
    return pair;
  }
  WandPtr earlierCopy, laterCopy;
  {
    std::lock_guard<std::mutex> lock(sourceLock);
    earlierCopy.reset(CloneMagickWand(earlier.get()));
    laterCopy.reset(CloneMagickWand(later.get()));
  }
  if (!earlierCopy || !laterCopy) return pair;
  WandPtr fitted = fitToCanvas(static_cast<int>(MagickGetImageWidth(earlierCopy.get())),
                               static_cast<int>(MagickGetImageHeight(earlierCopy.get())),
                               std::move(laterCopy), backgroundColour);
  if (!fitted) return pair;
  pair.earlierThumbnail = thumbnailPictureOf(earlierCopy.get());
  pair.fittedThumbnail = thumbnailPictureOf(fitted.get());
  pair.ready = pair.earlierThumbnail && pair.fittedThumbnail &&
               exportPixels16(earlierCopy.get(), pair.earlier) &&
               exportPixels16(fitted.get(), pair.fitted) && pair.earlier.width == pair.fitted.width &&
               pair.earlier.height == pair.fitted.height;
  return pair;
}

// The thumbnail of in-between frame `file`, mixed from the pair's shrunk
// pictures.
void rememberBlendThumbnail(const std::string& file, const PairSources& pair, double weight,
                            std::mutex& sourceLock) {
  WandPtr earlier, fitted;
  {
    std::lock_guard<std::mutex> lock(sourceLock);
    earlier.reset(CloneMagickWand(pair.earlierThumbnail.get()));
    fitted.reset(CloneMagickWand(pair.fittedThumbnail.get()));
  }
  if (!earlier || !fitted) return;
  WandPtr mixed = blendFrames(std::move(earlier), std::move(fitted), weight);
  rememberThumbnailOf(file, mixed.get());
}

// Removes the frame files that were made but not added (those added are the
// run's to take back).
bool discardAll(std::vector<NewFile>& files, const TransitionRun& run) {
  for (NewFile& file : files) {
    const bool added = std::find(run.files.begin(), run.files.end(), file.path()) != run.files.end();
    if (!added) file.discard();
  }
  return false;
}

// The in-between frames of a batch of pairs, `frameCount` a pair, blended and
// written on the worker threads (each into a file made beforehand, in
// order), their thumbnails made from the pictures in memory. Per frame: 0
// when its file holds its picture, else the system's error number (or EIO).
std::vector<int> writeBlends(const AddContext& context, const std::vector<PairSources>& pairs,
                             int frameCount, std::vector<NewFile>& files) {
  const int count = static_cast<int>(files.size());
  std::mutex sourceLock;  // the thumbnails' pictures are cloned one at a time
  OrderedWork<int> work(
      count, workerThreadCount(),
      [&](int k) {
        NewFile& file = files[static_cast<size_t>(k)];
        const PairSources& pair = pairs[static_cast<size_t>(k / frameCount)];
        if (!file.valid() || !pair.ready) return EIO;
        const double weight = 1.0 - (k % frameCount + 1) * (1.0 / (frameCount + 1));
        const PngRows mixed = [&](size_t y, uint8_t* out) {
          fadeOverRow(pair.earlier, pair.fitted, weight, y, out);
          return true;
        };
        // A frame file is read back once or twice and then deleted: written
        // fast, on this thread and its helpers, rather than small.
        errno = 0;
        if (!writeFastPng(pair.fitted.width, pair.fitted.height, pair.fitted.alpha, mixed, file.fd()) ||
            !file.close())
          return errno ? errno : EIO;
        rememberBlendThumbnail(file.path(), pair, weight, sourceLock);
        return 0;
      },
      [&] { return stopRequested(context); });
  std::vector<int> results(static_cast<size_t>(count), EIO);
  for (int k = 0; k < count; ++k) results[static_cast<size_t>(k)] = work.take(k).value_or(EIO);
  return results;
}

// How many pairs are made at once: enough to keep the threads busy, few
// enough that their decoded sources stay a small share of memory.
int pairsAtOnce(int frameCount) { return std::clamp(workerThreadCount() / frameCount, 1, 4); }

// The in-between frames after each row of `rows` (descending), each pair's
// frames following its row in order. False after the message for an
// unreadable source or an unwritable frame file, or on a stop.
bool addTransitionsAfter(AddContext& context, const std::vector<int>& rows, int frameCount,
                         float delay, const std::string& backgroundColour, TransitionRun& run,
                         int& done, int selected) {
  // The rows below a row keep their places while frames go in after it, so
  // every pair of the batch can be read before any frame is added.
  DecodedSources sources;
  if (!decodeSources(context, rows, sources)) return false;
  std::mutex sourceLock;
  OrderedWork<PairSources> fits(
      static_cast<int>(rows.size()), workerThreadCount(),
      [&](int j) {
        return fitPair(context, sources, rows[static_cast<size_t>(j)], backgroundColour, sourceLock);
      },
      [&] { return stopRequested(context); });
  std::vector<PairSources> pairs;
  for (int j = 0; j < static_cast<int>(rows.size()); ++j) {
    std::optional<PairSources> pair = fits.take(j);
    if (!pair) return false;
    if (!pair->unreadable.empty()) {
      showMessage(format(tx("读取图片：%s 出错"), pair->unreadable.c_str()), tx(titles::Error), MessageIcon::Error);
      return false;
    }
    pairs.push_back(std::move(*pair));
  }
  std::vector<NewFile> files;
  std::string path;
  const int total = frameCount * static_cast<int>(pairs.size());
  bool fitted = true;
  for (const PairSources& pair : pairs) fitted = fitted && pair.ready;
  for (int k = 0; fitted && k < total; ++k) {
    files.push_back(createFrameFile("png", path));
    if (!files.back().valid()) break;
  }
  const int createFailure = errno;
  std::vector<int> written;
  if (fitted && static_cast<int>(files.size()) == total && files.back().valid())
    written = writeBlends(context, pairs, frameCount, files);
  for (size_t j = 0; j < pairs.size(); ++j) {
    showStatusProgress(progressFormat(selected), ++done, selected);
    // One the add refuses (its notice written) leaves no gap that would put
    // the next one after the later frame.
    int insertAt = pairs[j].row + 1;
    for (int i = 0; i < frameCount; ++i) {
      const size_t k = j * static_cast<size_t>(frameCount) + static_cast<size_t>(i);
      const bool made = k < written.size();
      if (!made || written[k] != 0) {
        if (stopRequested(context)) return discardAll(files, run);
        const bool named = k < files.size() && !files[k].path().empty();
        const std::string failed = named ? files[k].path() : path;
        errno = made ? written[k] : createFailure;
        const std::string reason = fitted ? "\n\n" + systemErrorText(failed) : "";
        discardAll(files, run);
        showMessage(tx("创建过渡动画帧图片时发生错误") + reason, tx(titles::Error), MessageIcon::Error);
        return false;
      }
      run.files.push_back(files[k].path());
      if (addTransitionImage(context, files[k].path(), delay, insertAt) == 1)
        run.entries.push_back(context.frames.at(insertAt++));
    }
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
    showMessage(format(tx("已添加图片(%d) + 将要添加的过渡动画图片(%d) = %d 张\n\n不能超过 %d 张图片！"),
                       count, adding, count + adding, MaxFrames),
                tx(titles::Notice), MessageIcon::Warning);
    return false;
  }
  float delay = transitionDelay(frameCount);
  TransitionRun run;
  int done = 0;
  // From the last row down: inserting after a row leaves the rows still to
  // visit where they are.
  const size_t batch = static_cast<size_t>(pairsAtOnce(frameCount));
  for (size_t start = 0; start < rows.size(); start += batch) {
    const std::vector<int> some(rows.begin() + static_cast<long>(start),
                                rows.begin() + static_cast<long>(std::min(rows.size(), start + batch)));
    if (stopRequested(context) ||
        !addTransitionsAfter(context, some, frameCount, delay, backgroundColour, run, done, selected)) {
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
