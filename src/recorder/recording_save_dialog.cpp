/*
 * Lets the user turn one recording into a GIF, an MP4 or editor frames. The recording is borrowed
 * for the length of open(): the button handlers read it through recording_, so they work only
 * while open() runs its event loop. Each handler gathers its choices on the user-interface thread,
 * then hands the job to a ProgressDialog. A save leaves the dialog open for another one, while an
 * import closes it.
 */
#include "recorder/recording_save_dialog.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include <ctime>

#include "app/completion_prompt.h"
#include "common/text.h"
#include "common/translation.h"
#include "platform/file_dialogs.h"
#include "platform/window_frame_qt.h"
#include "recorder/recording_save.h"
#include "recorder/recording_timing.h"
#include "render/progress_dialog.h"
#include "video/mp4_encode.h"
#include "video/mp4_settings.h"

namespace {

template <typename T>
T* place(T* widget, int x, int y, int w, int h) {
  widget->setGeometry(x, y, w, h);
  return widget;
}

// The recording's own first line, in place of the export's.
void showStart(ProgressSink& sink, int frames) {
  sink.setText(format(tx("共 %d 帧，正在处理第 1 帧。"), frames));
}

// The import adds files on the user-interface thread, where the frame list
// and its rows live; the worker waits for each add.
class EditorTarget : public ImportTarget {
public:
  explicit EditorTarget(RecorderHost& host) : host_(host) {}
  int frameCount() override {
    int count = 0;
    // Blocking keeps `count` alive until the lambda has written it. Called from the window's own
    // thread this would deadlock, so it is for the worker only.
    QMetaObject::invokeMethod(
        &host_.editorWindow(), [&] { count = host_.frameCount(); },
        Qt::BlockingQueuedConnection);
    return count;
  }
  int addFrame(const std::string& path, float delaySeconds) override {
    int added = 0;
    QMetaObject::invokeMethod(
        &host_.editorWindow(), [&] { added = host_.addFrame(path, delaySeconds); },
        Qt::BlockingQueuedConnection);
    return added;
  }

private:
  RecorderHost& host_;
};

}  // namespace

// The lists are filled before the signals are connected, so the index change caused by the first
// item does not reach the colour handler; open() sets the starting choices.
RecordingSaveDialog::RecordingSaveDialog(QWidget* owner, RecorderHost& host)
    : QDialog(owner), host_(host) {
  setWindowTitle(tx("保存"));
  setFixedSize(346, 229);
  askFixedDialogFrame(*this, /*closeBox=*/true);
  gif_ = place(new QRadioButton(tx("保存为 gif 动态图"), this), 21, 21, 132, 21);
  mp4_ = place(new QRadioButton(tx("保存为 mp4 视频"), this), 161, 21, 121, 21);
  place(new QLabel(tx("循环播放："), this), 35, 71, 63, 19);
  loop_ = place(new QComboBox(this), 100, 68, 86, 21);
  loop_->addItem(tx("无限次"));
  // Entry n stands for n plays and entry 0 for endless looping, so saveGif() passes the index on
  // as the loop value.
  for (int times = 1; times <= 9; ++times) loop_->addItem(QString(tx("   %1次")).arg(times));
  place(new QLabel(tx("颜色："), this), 59, 103, 38, 19);
  colours_ = place(new QComboBox(this), 100, 100, 86, 21);
  colours_->addItems({tx(" 默认"), tx("512色"), tx("384色"), tx("256色"), tx("192色"), tx("128色"), tx(" 96色"), tx(" 64色"),
                      tx(" 32色"), tx(" 16色"), tx("  8色"), tx("  4色"), tx("  2色")});
  place(new QLabel(tx("色彩均匀："), this), 35, 135, 64, 19);
  uniformity_ = place(new QComboBox(this), 100, 132, 86, 21);
  // Read by position: entry 0 means no dithering, entry 1 gives level 32 and entry 10 level 6.
  uniformity_->addItems({"", "100%", " 90%", " 80%", " 70%", " 60%", " 50%", " 40%", " 30%",
                         " 20%", " 10%"});
  save_ = place(new QPushButton(tx("保存"), this), 33, 181, 64, 23);
  import_ = place(new QPushButton(tx("导入gif编辑器"), this), 109, 181, 132, 23);
  QPushButton* close = place(new QPushButton(tx("关闭"), this), 253, 181, 64, 23);
  save_->setDefault(true);
  connect(gif_, &QRadioButton::clicked, this, &RecordingSaveDialog::choiceClicked);
  connect(mp4_, &QRadioButton::clicked, this, &RecordingSaveDialog::choiceClicked);
  connect(colours_, &QComboBox::currentIndexChanged, this,
          [this](int entry) { colourCount_ = recordingColourCount(entry); });
  connect(save_, &QPushButton::clicked, this, &RecordingSaveDialog::saveClicked);
  connect(import_, &QPushButton::clicked, this, &RecordingSaveDialog::importClicked);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

// Looping and dithering apply to the GIF alone. Choosing a format also resets the colours: entry
// 3, 256 colours, for the GIF and entry 0, which keeps the colours, for the MP4.
void RecordingSaveDialog::choiceClicked() {
  const bool gif = gif_->isChecked();
  loop_->setEnabled(gif);
  uniformity_->setEnabled(gif);
  colours_->setCurrentIndex(gif ? 3 : 0);
  // Set directly as well, because the list signals only when its index really changes.
  colourCount_ = recordingColourCount(colours_->currentIndex());
}

bool RecordingSaveDialog::open(Recording& recording, const RecordingOptions& options) {
  recording_ = &recording;
  options_ = options;
  imported_ = false;
  gif_->setChecked(true);
  // setChecked() does not emit clicked, so the handler is called by hand.
  choiceClicked();
  save_->setFocus();
  // Centres the 346 x 229 client area: on a 1920 x 1080 screen at the origin, (959, 539) minus
  // (172, 114) puts the corner at (787, 425).
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->geometry().center() - rect().center());
  exec();
  // Must wait until exec() returns, since the jobs read the frames while the dialog runs.
  releaseFrames(recording);
  recording_ = nullptr;
  return imported_;
}

void RecordingSaveDialog::saveClicked() {
  if (gif_->isChecked())
    saveGif();
  else
    saveMp4();
}

void RecordingSaveDialog::saveGif() {
  Settings& settings = host_.settings();
  std::string path;
  if (!chooseSaveFile(tx("gif动态图保存到"), {{tx("gif动态图 (*.gif)"), "*.gif"}}, nullptr, "gif",
                      settings.gifSaveFolder, path))
    return;
  if (!endsWithNoCase(path, ".gif")) path += ".gif";
  RecordingGifChoices choices;
  choices.colourCount = colourCount_;
  choices.ditherLevel = recordingDitherLevel(uniformity_->currentIndex());
  choices.loop = loop_->currentIndex();
  const Recording& recording = *recording_;
  StopFlag stop{0};
  ProgressDialog progress(this);
  const int total = static_cast<int>(recording.frames.size());
  const JobOutcome outcome = progress.run(total, stop, [&](ProgressSink& sink, StopFlag& flag) {
    showStart(sink, total);
    return runRecordingGif(recording, choices, path, sink, flag);
  });
  if (outcome == JobOutcome::Finished) showCompletionPrompt(settings, path);
}

void RecordingSaveDialog::saveMp4() {
  Settings& settings = host_.settings();
  std::vector<FileFilter> filters;
  for (const char* type : Mp4QualityFileTypes) filters.push_back({tx(type), "*.mp4"});
  // Goes in as the saved quality and is read back after the chooser closes; cancelling returns
  // before the setting is touched.
  int fileType = settings.mp4SaveQuality;
  std::string path;
  if (!chooseSaveFile(tx("mp4视频保存到"), filters, &fileType, "mp4", settings.mp4SaveFolder, path))
    return;
  settings.mp4SaveQuality = qualityForFileType(fileType, settings.mp4SaveQuality);
  path = withMp4Extension(path);
  const Recording& recording = *recording_;
  // The delays follow the capture times, so a frame that stayed longer on screen is shown longer
  // in the video.
  EncodedImageSource source(recording.frames, recordedFrameDelays(recording), colourCount_);
  Mp4EncodeRequest request;
  request.frames = &source;
  request.width = recording.width;
  request.height = recording.height;
  request.quality = settings.mp4SaveQuality;
  request.profile = settings.h264Profile;
  request.outputPath = path;
  StopFlag stop{0};
  ProgressDialog progress(this);
  const int total = static_cast<int>(recording.frames.size());
  const JobOutcome outcome = progress.run(total, stop, [&](ProgressSink& sink, StopFlag& flag) {
    showStart(sink, total);
    // The flag and the sink are handed over only inside run(), so the request is completed here,
    // before encoding starts.
    request.stop = &flag;
    request.progress = &sink;
    return runMp4Encode(request).outcome;
  });
  if (outcome == JobOutcome::Finished) showCompletionPrompt(settings, path);
}

void RecordingSaveDialog::importClicked() {
  const Recording& recording = *recording_;
  const std::string workFolder = host_.workFolder();
  // Taken once, so the files of one import share a prefix: with a start time of 5000 and PNG, the
  // first two are 5000-1001.png and 5000-1002.png.
  const long long startTime = static_cast<long long>(std::time(nullptr));
  const int format = options_.recordFileFormat;
  EditorTarget target(host_);
  StopFlag stop{0};
  ProgressDialog progress(this);
  const int total = static_cast<int>(recording.frames.size());
  progress.run(total, stop, [&](ProgressSink& sink, StopFlag& flag) {
    showStart(sink, total);
    return runRecordingImport(recording, format, workFolder, startTime, target, sink, flag);
  });
  // Reached whatever the outcome, as frames added before a stop are already in the list.
  host_.framesAdded();
  // The frames are in the editor: the dialog and the recorder close.
  imported_ = true;
  accept();
}
