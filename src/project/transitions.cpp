#include "project/transitions.h"

#include <algorithm>
#include <cstdio>

#include "common/output_file.h"
#include "common/services.h"
#include "common/status_progress.h"
#include "common/text.h"
#include "image/image.h"
#include "project/frame_files.h"
#include "project/status_texts.h"

namespace {
// One in-between image: the later frame fitted into the earlier frame's size
// as a frame is fitted to the output (scaled down to fit, centred, on the
// background), with the earlier frame faded to `weight` laid over it.
WandPtr blendFrames(MagickWand* earlier, MagickWand* later, double weight,
                    const std::string& backgroundColour) {
  size_t width = MagickGetImageWidth(earlier);
  size_t height = MagickGetImageHeight(earlier);
  WandPtr copy(CloneMagickWand(earlier));
  WandPtr canvas = fitToCanvas(static_cast<int>(width), static_cast<int>(height),
                               WandPtr(CloneMagickWand(later)), backgroundColour);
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

// The N frames after row `row`. False after the message for an unreadable
// source or an unwritable frame file.
bool addTransitionsAfter(AddContext& context, int row, int frameCount, float delay,
                         const std::string& backgroundColour, TransitionRun& run) {
  int next = row + 1 < context.frames.count() ? row + 1 : 0;
  WandPtr earlier = newWand();
  WandPtr later = newWand();
  if (!readSource(earlier.get(), context.frames.at(row)->sourcePath)) return false;
  if (!readSource(later.get(), context.frames.at(next)->sourcePath)) return false;
  // The in-between frames follow row `row` in order; one the add refuses
  // (its notice written) leaves no gap that would put the next one after
  // the later frame.
  int insertAt = row + 1;
  for (int i = 1; i <= frameCount; ++i) {
    if (stopRequested(context)) return false;
    double weight = 1.0 - i * (1.0 / (frameCount + 1));
    WandPtr canvas = blendFrames(earlier.get(), later.get(), weight, backgroundColour);
    std::string path;
    NewFile file = canvas ? createFrameFile("png", path) : NewFile();
    if (!canvas || !file.valid() || writeImageTo(canvas.get(), file.fd(), "PNG") != 1 ||
        !file.close()) {
      const std::string reason = canvas ? "\n\n" + systemErrorText(path) : "";
      file.discard();
      showMessage("创建过渡动画帧图片时发生错误" + reason, titles::Error, MessageIcon::Error);
      return false;
    }
    run.files.push_back(path);
    if (addTransitionImage(context, path, delay, insertAt) == 1)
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
