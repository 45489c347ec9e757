// Video import: probing a video file, the dialog's arithmetic and checks,
// and the worker that decodes, scales and saves the chosen frames.
#pragma once

#include <atomic>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "common/progress.h"
#include "common/proportion.h"  // the aspect lock of the size fields

struct AVFormatContext;
struct AVCodecContext;

// The open input and its opened decoder. Released as a whole, and only by
// whoever holds it: the dialog while idle, the worker while it runs.
struct VideoSource {
  AVFormatContext* format = nullptr;
  AVCodecContext* decoder = nullptr;
  int streamIndex = -1;

  VideoSource() = default;
  VideoSource(const VideoSource&) = delete;
  VideoSource& operator=(const VideoSource&) = delete;
  ~VideoSource();
};

struct VideoImportState {
  std::string videoPath;
  std::unique_ptr<VideoSource> source;
  int videoWidth = 0;
  int videoHeight = 0;
  int fpsNum = 0;
  int fpsDen = 0;
  int fps = -1;
  int totalFrames = -1;
  int durationSec = 0;
  int64_t durationMs = 0;
  int64_t durationUs = 0;  // container duration in microseconds
  std::string decoderName;
  std::string infoLine;
  int startSec = 0;
  int estimate = 0;
  int importLimit = INT_MAX;
  int framesAdded = 0;  // frames the list took during the last import
  int frameStep = 5;
  int outWidth = 0;
  int outHeight = 0;
  float frameDelay = 0;
  std::atomic<bool> running{false};
  StopFlag stopRequested{0};
  // Set while the stop question is open: the worker waits before its next
  // packet, frame or closing message, so the answer meets the import as it
  // stood when the question was asked.
  std::atomic<bool> stopQuestionOpen{false};
  bool probeFailed = false;
};

// Opens the file and fills the state; on failure shows the error (title
// "错误") and sets probeFailed. Afterwards the ratio is 1/5, the time
// fields are empty and the estimate is made for that.
bool probeVideo(VideoImportState& state, const std::string& path);

// Whole frames per second of a stored rate; 0 for a zero denominator.
int integerFps(int fpsNum, int fpsDen);

// The dialog's title for the probed file: "导入视频 - NAME".
std::string videoImportTitle(const VideoImportState& state);

struct ImportEstimate {
  int count = 0;           // video frames in the span
  int estimate = 0;        // frames the import adds: count / n
  std::string countText;   // "视频帧数：%df"
  std::string hintText;    // "1/%d表示每%d帧提取1张图片，预计导入%d张图片。"
};

// From the start and end fields (digits; empty means not given) and the
// ratio list's index (0 for 1/1 ... 8 for 1/9). Sets startSec, estimate
// and importLimit.
ImportEstimate updateImportEstimate(VideoImportState& state, const std::string& startText,
                                    const std::string& endText, int ratioIndex);


enum class ImportField { None, Width, Height };

struct StartCheck {
  bool ok = false;
  std::string message;  // the warning to show (title "提示")
  ImportField focus = ImportField::None;
  int width = 0;
  int height = 0;
};

// The Start button's checks on the width and height fields, the estimate
// and the frame limit, in the dialog's order.
StartCheck checkImportStart(const VideoImportState& state, const std::string& widthText,
                            const std::string& heightText, int rowsInList);

// Fixes the run's parameters once the checks passed: output size, n and the
// frames' display time n / fps.
void prepareImportRun(VideoImportState& state, int width, int height, int ratioIndex);

// Where the worker puts its frames and what it asks of the list. The GUI
// runs these on the user-interface thread; the command-line tool and the
// tests call addImageFile directly.
struct ImportTarget {
  std::function<int()> frameCount;
  std::function<int(const std::string& path, float delaySeconds)> addFrame;  // 1 added
  std::function<void()> refresh;                                             // optional
};

// The decode, select, scale and save loop. Success also when stopped (by
// the user or the frame limit). Messages show through the message service,
// the status line and progress through `progress`.
bool extractVideoFrames(VideoImportState& state, const ImportTarget& target,
                        ProgressSink& progress);

enum class VideoImportResult { Completed, Stopped, Failed };

// The worker's body: extracts, shows the closing message, releases the
// decoding state and clears running.
VideoImportResult runVideoImport(VideoImportState& state, const ImportTarget& target,
                                 ProgressSink& progress);

// Sets running and starts runVideoImport on a new thread; a thread that
// cannot start ends the program with "启动线程失败". The state, the target
// and the progress sink must outlive the thread.
std::thread startVideoImport(VideoImportState& state, const ImportTarget& target,
                             ProgressSink& progress);

// Cancel while idle / a close request: releases the decoding state unless a
// worker still holds it (the worker releases it when it ends).
void closeVideoImport(VideoImportState& state);

// The confirmation asked when Cancel is pressed during an import; Yes sets
// the stop request. The worker waits while it is open. Gives true when the
// user chose to stop.
bool confirmStopImport(VideoImportState& state);
