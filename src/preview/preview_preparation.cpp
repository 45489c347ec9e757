/*
 * Runs a preview across two threads. startPreview disables the main window and starts the
 * preparation thread; buildPreviewData there checks the output, renders the frames through a
 * worker pool, hands them to a playback thread and stays in the preview window until it closes.
 * Stop requests and running flags travel through atomics, and window work goes through
 * PreviewHost. Each way out of buildPreviewData enables the main window again.
 */
#include "preview/preview_preparation.h"

#include <optional>
#include <system_error>
#include <utility>

#include "app/startup.h"
#include "common/ordered_work.h"
#include "common/services.h"
#include "common/status_progress.h"
#include "common/thread_start.h"
#include "common/translation.h"
#include "common/worker_threads.h"
#include "image/magick_error.h"
#include "platform/app_paths.h"
#include "render/gif_export.h"
#include "render/prepare_output.h"
#include "render/render_frame.h"

namespace {

// One frame as the video output renders it, dithered to the uniformity
// level, as JPEG bytes. Empty after the failure has been shown.
PreviewFrame renderPreviewFrame(const FrameEntry& entry, const RenderContext& context,
                                const std::string& ditherMap) {
  PreviewFrame frame;
  WandPtr image = renderFrame(entry, RenderMode::JpegMode, context);
  if (!image) return frame;
  MagickWand* wand = image.get();
  MagickSetImageFormat(wand, "JPEG");
  if (!ditherMap.empty()) {
    // The dither is a refinement: a frame it fails on is shown without it.
    MagickOrderedPosterizeImage(wand, ditherMap.c_str());
    // Otherwise an error left by the dither could be reported as the reason for a later encoding
    // failure.
    MagickClearException(wand);
  }
  size_t size = 0;
  MagickBytes bytes(MagickGetImageBlob(wand, &size));
  if (!bytes || size == 0) {
    const std::string text = takeWandException(wand);
    showMagickError(text.empty() ? "MagickGetImageBlob() failed" : text);
    return frame;
  }
  frame.image = std::move(bytes);
  frame.size = size;
  frame.delay = static_cast<float>(entry.delay);
  return frame;
}

// A frame made ahead on a worker thread, with the messages its render would
// have shown; they are shown when its turn comes.
struct RenderedPreviewFrame {
  PreviewFrame frame;
  std::vector<MessageRequest> messages;
};

}  // namespace

PreviewState& previewState() {
  static PreviewState state;
  return state;
}

bool requestPreviewStop(PreviewState& state) {
  // Outside a preparation the flag is left alone and the caller learns that there was nothing to
  // stop.
  if (state.previewGenerating.load() == 0) return false;
  state.previewStopRequested.store(1);
  return true;
}

const char* previewProgressFormat(int total) {
  if (total > 99) return tx("生成预览数据: %3d / %d");
  if (total >= 10) return tx("生成预览数据: %2d / %d");
  return tx("生成预览数据: %d / %d");
}

bool renderPreviewFrames(const FrameList& frames, const OutputSettings& output,
                         const FontFileTable& fonts, const StopFlag& stop, PreviewData& data) {
  const int total = frames.count();
  const int levels = uniformityLevels(output.uniformityIndex);
  // Four levels give "o8x8,4". An empty map tells renderPreviewFrame to skip the dither.
  const std::string ditherMap = levels > 0 ? "o8x8," + std::to_string(levels) : "";
  const RenderContext context{output, fonts};
  data.frames.reserve(static_cast<size_t>(total));
  // The same parallel render as the GIF export: frames made on a pool,
  // taken in list order.
  OrderedWork<RenderedPreviewFrame> work(
      total, workerThreadCount(),
      [&](int index) {
        RenderedPreviewFrame rendered;
        // Collects into this frame's own list, so messages from frames rendered side by side can
        // be shown in list order.
        HeldMessages hold(rendered.messages);
        rendered.frame = renderPreviewFrame(*frames.at(index), context, ditherMap);
        return rendered;
      },
      [&stop] { return stop.load() != 0; });
  for (int index = 0; index < total; ++index) {
    if (stop.load() != 0) return false;
    std::optional<RenderedPreviewFrame> rendered = work.take(index);
    if (!rendered) return false;
    // Shown before the image is checked, so the user sees why a frame failed before the
    // preparation ends.
    showHeldMessages(rendered->messages);
    if (!rendered->frame.image) return false;
    data.frames.push_back(std::move(rendered->frame));
    showStatusProgress(previewProgressFormat(total), data.count(), total);
  }
  // A stop raised during the last frame still counts, although every frame has been made.
  return stop.load() == 0;
}

PreviewPreparation buildPreviewData(PreviewJob& job) {
  PreviewHost& host = job.host;
  if (prepareOutput(job.output, job.frames) != PrepareResult::Ready) {
    host.setMainWindowEnabled(true);
    return PreviewPreparation::NotReady;
  }
  host.setPreviewCommandEnabled(false);
  host.setWaitCursor(true);
  makeProgramFolderCurrent(appPaths());

  PreviewData data;
  // The old request is cleared before generating is set. requestPreviewStop acts only while
  // generating is 1, so in the other order a fresh Esc could be wiped out.
  job.state.previewStopRequested.store(0);
  job.state.previewGenerating.store(1);
  const bool rendered =
      renderPreviewFrames(job.frames, job.output, job.fonts, job.state.previewStopRequested, data);
  host.refreshSelectionSummary();
  host.setWaitCursor(false);
  job.state.previewGenerating.store(0);

  if (!rendered) {
    data.frames.clear();
    host.enablePreviewCommandIfFrames();
    host.setMainWindowEnabled(true);
    return PreviewPreparation::Stopped;
  }
  // The last preview's playback has ended: the command was disabled until it did.
  if (job.playback.joinable()) job.playback.join();
  // Must come before the playback thread starts: the state may still be Closed from the last
  // preview, and playback would then end at once.
  job.screen.beginPreview();
  try {
    // Set before the thread exists; set afterwards, it could overwrite the false that a quickly
    // finished playback stores.
    job.playing = true;
    // The frames are moved into the thread, which then owns them. The number of rounds is read
    // here, so a later change of the loop setting does not affect this playback.
    job.playback = std::thread(
        [&job, rounds = previewRounds(job.output.loopIndex)](PreviewData frames) {
          playPreview(std::move(frames), rounds, job.screen);
          job.playing = false;
        },
        std::move(data));
  } catch (const std::system_error&) {
    job.playing = false;
    threadStartFailed();
  }
  // Blocks until the window is closed, so the main window stays disabled for the whole preview.
  host.showPreviewWindow();
  host.setMainWindowEnabled(true);
  return PreviewPreparation::Shown;
}

void startPreview(PreviewJob& job) {
  job.host.setMainWindowEnabled(false);
  // The last preparation thread has to be joined before its std::thread is assigned again.
  if (job.preparation.joinable()) job.preparation.join();
  try {
    // Raised before the start for the same reason as `playing`: the thread itself lowers it.
    job.preparing = true;
    job.preparation = std::thread([&job] {
      buildPreviewData(job);
      job.preparing = false;
    });
  } catch (const std::system_error&) {
    job.preparing = false;
    threadStartFailed();
  }
}
