// Preparing a preview: every frame of the list rendered once, as for video
// output plus the colour-uniformity dither of the output panel, and kept as
// JPEG bytes. Runs on its own thread, shows its progress in the status bar,
// stops on Esc, then opens the preview window and starts playback.
#pragma once

#include <atomic>
#include <thread>

#include "common/progress.h"
#include "preview/preview_data.h"
#include "preview/preview_playback.h"
#include "project/frame_list.h"
#include "render/font_table.h"
#include "render/output_settings.h"

// Process-wide: the program's key handling reads and sets these.
struct PreviewState {
  std::atomic<int> previewGenerating{0};  // 1 while frames are rendered
  StopFlag previewStopRequested{0};       // set by Esc while previewGenerating is 1
};
PreviewState& previewState();

// Esc during the preparation: raises its stop request. True when a
// preparation was running.
bool requestPreviewStop(PreviewState& state = previewState());

// What the preparation asks of the main window. Called on the preparation
// thread; the window carries each call over to its own thread.
class PreviewHost {
public:
  virtual ~PreviewHost() = default;
  virtual void setMainWindowEnabled(bool enabled) = 0;
  virtual void setPreviewCommandEnabled(bool enabled) = 0;
  // "动画预览" enabled again when the list has frames.
  virtual void enablePreviewCommandIfFrames() = 0;
  virtual void setWaitCursor(bool wait) = 0;
  // The selection summary in the status bar, which replaces the progress.
  virtual void refreshSelectionSummary() = 0;
  // Opens the preview window; returns when it has been closed.
  virtual void showPreviewWindow() = 0;
};

// One preview command: what it reads, who it talks to, and its threads.
// The record outlives the threads (the main window keeps it for the
// program's life); a new preview joins the threads of the last one, which
// have ended by then ("动画预览" is disabled until they do).
struct PreviewJob {
  PreviewJob(OutputSettings& output, const FrameList& frames, const FontFileTable& fonts,
             PreviewHost& host, PreviewScreen& screen, PreviewState& state = previewState())
      : output(output), frames(frames), fonts(fonts), host(host), screen(screen), state(state) {}

  OutputSettings& output;
  const FrameList& frames;
  const FontFileTable& fonts;
  PreviewHost& host;
  PreviewScreen& screen;
  PreviewState& state;
  std::thread preparation;
  std::thread playback;
  // Set while each thread runs, so that whoever ends the program can wait
  // for them without blocking a thread that waits for it.
  std::atomic<bool> preparing{false};
  std::atomic<bool> playing{false};
};

enum class PreviewPreparation {
  NotReady,  // prepareOutput refused (it has told the user)
  Stopped,   // Esc, or a frame that could not be rendered (its message has been shown)
  Shown,     // the preview window has been open and is closed again
};

// "生成预览数据: %d / %d", its number padded to 3 places above 99 frames and to
// 2 places from 10 to 99.
const char* previewProgressFormat(int total);

// Renders every frame of the list into `data` while no stop is requested,
// with the status-bar progress after each frame. False when stopped or a
// frame failed.
bool renderPreviewFrames(const FrameList& frames, const OutputSettings& output,
                         const FontFileTable& fonts, const StopFlag& stop, PreviewData& data);

// The preparation thread's body.
PreviewPreparation buildPreviewData(PreviewJob& job);

// The "动画预览" command: disables the main window and starts the
// preparation thread (a thread that cannot start ends the program).
void startPreview(PreviewJob& job);
