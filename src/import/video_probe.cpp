// Opening a video for import and the dialog's arithmetic and checks.
#include "common/translation.h"
#include "import/video_import.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include "common/services.h"
#include "common/text.h"
#include "common/worker_threads.h"
#include "platform/file_helpers.h"
#include "project/frame_list.h"

// Both calls do nothing on a null pointer, so a source that a failed probe left half open is
// released by the same code.
VideoSource::~VideoSource() {
  avcodec_free_context(&decoder);
  avformat_close_input(&format);
}

namespace {
const char* const CheckPlayback = N_("\n\n请检查视频文件是否能正常播放。");

// Each failed step of probeVideo returns this result directly: the half-open source is gone and
// probeFailed is set by the time the caller sees false.
bool probeError(VideoImportState& state, const std::string& text) {
  showMessage(text, tx(titles::Error), MessageIcon::Error);
  state.source.reset();
  state.probeFailed = true;
  return false;
}

// The library's own log would go to standard error; the engine reports
// through its message service only.
void quietLibraryLog() {
  // The log level is one setting for the whole process, so the first probe sets it and later ones
  // skip the call.
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// The file protocol only: a name such as "concat:a|b" or a playlist inside
// the file must not make the library open anything but local files.
bool openInput(VideoSource& source, const std::string& path) {
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  // On failure the library frees the context itself and nulls source.format, so nothing needs
  // closing here. Entries it did not use stay in options, which is why the dictionary is freed on
  // both outcomes.
  int result = avformat_open_input(&source.format, ("file:" + path).c_str(), nullptr, &options);
  av_dict_free(&options);
  return result >= 0;
}

// The container's duration in microseconds, else the video stream's own.
int64_t knownDuration(const AVFormatContext* format, const AVStream* stream) {
  if (format->duration != AV_NOPTS_VALUE && format->duration > 0) return format->duration;
  // A stream counts in its own time_base: 900000 ticks of 1/90000 s become 10000000 microseconds.
  if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
    return av_rescale_q(stream->duration, stream->time_base, AVRational{1, 1000000});
  return 0;
}

// Reads the leading digits of the first maxCharacters bytes: "12ab" gives 12 and "abc" gives 0.
// The callers' limits of 7 and 4 also keep the number far inside the range of int, where std::atoi
// is defined.
int fieldValue(const std::string& text, size_t maxCharacters) {
  return std::atoi(trim(text.substr(0, maxCharacters)).c_str());
}

}  // namespace

// Opens the file in library order (input, stream info, decoder) and then fills the state. On
// success the source stays open in the state for the import; the numbers set at the end are what
// the estimate and the start check work from.
bool probeVideo(VideoImportState& state, const std::string& path) {
  quietLibraryLog();
  state.videoPath = path;
  state.running = false;
  state.stopRequested = 0;
  state.probeFailed = false;
  state.source = std::make_unique<VideoSource>();
  VideoSource& source = *state.source;

  // A pipe or a device would block the open: regular files only.
  if (!fileExists(path) || !openInput(source, path))
    return probeError(state, std::string("error: avformat_open_input()") + tx(CheckPlayback));
  if (avformat_find_stream_info(source.format, nullptr) < 0)
    return probeError(state, std::string("error: avformat_find_stream_info()") + tx(CheckPlayback));
  // The first video stream is taken, even if others follow; audio streams ahead of it are passed
  // over.
  for (unsigned i = 0; i < source.format->nb_streams; ++i)
    if (source.format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
      source.streamIndex = static_cast<int>(i);
      break;
    }
  if (source.streamIndex < 0) return probeError(state, tx("没有找到视频流"));
  AVStream* stream = source.format->streams[source.streamIndex];
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return probeError(state, tx("没有找到视频的解码器"));
  source.decoder = avcodec_alloc_context3(codec);
  if (!source.decoder || avcodec_parameters_to_context(source.decoder, stream->codecpar) < 0)
    return probeError(state, "error: avcodec_copy_context()");
  // Decoding is the import's serial part: let the decoder use the machine.
  source.decoder->thread_count = workerThreadCount();
  // The stream's parameters and thread_count must be in the context before this call, which sets
  // up the decoder and its threads from them.
  if (avcodec_open2(source.decoder, codec, nullptr) < 0) return probeError(state, tx("解码器打开失败"));

  // Without a duration every count below would be meaningless.
  int64_t durationUs = knownDuration(source.format, stream);
  // Below 1000 microseconds durationMs would be 0, and updateImportEstimate divides by it.
  if (durationUs < 1000) return probeError(state, std::string(tx("无法读取视频的时长")) + tx(CheckPlayback));

  state.fpsNum = stream->avg_frame_rate.num;
  state.fpsDen = stream->avg_frame_rate.den;
  state.fps = integerFps(state.fpsNum, state.fpsDen);
  state.durationUs = durationUs;
  // Uses the whole-number rate and truncates: 25 fps over 10500000 us gives 262 frames, not 262.5.
  // The product needs 64 bits, since 30 fps passes the int range before 72 seconds.
  state.totalFrames = static_cast<int>(static_cast<int64_t>(state.fps) * durationUs / 1000000);
  state.durationSec = static_cast<int>(durationUs / 1000000);
  state.durationMs = durationUs / 1000;
  state.videoWidth = source.decoder->width;
  state.videoHeight = source.decoder->height;
  state.decoderName = codec->name;
  int seconds = state.durationSec;
  // Hours, minutes and seconds are split from the whole seconds: 3725 shows as 01:02:05.
  state.infoLine = format(tx("尺寸: %d x %d, 时长: %02d:%02d:%02d(%d秒), %dfps, %s"), state.videoWidth,
                          state.videoHeight, seconds / 3600, seconds % 3600 / 60, seconds % 60,
                          seconds, state.fps, state.decoderName.c_str());
  // Empty texts select the whole clip and index 4 means one frame in five. Only the values stored
  // in the state matter here; the returned texts are dropped.
  updateImportEstimate(state, "", "", 4);
  state.importLimit = INT_MAX;
  state.startSec = 0;
  return true;
}

int integerFps(int fpsNum, int fpsDen) {
  // A zero denominator is a rate nobody stored: no frames per second.
  if (fpsDen == 0) return 0;
  // Integer division drops the fraction, so 30000/1001 counts as 29. A negative rate becomes 0.
  return std::max(fpsNum / fpsDen, 0);
}

std::string videoImportTitle(const VideoImportState& state) {
  return format(tx("导入视频 - %s"), fileNamePart(state.videoPath).c_str());
}

// Turns the span fields, in whole seconds, and the ratio into a frame count and an image count. It
// also stores startSec, estimate and importLimit in the state, so it must run again after a field
// changes and before checkImportStart.
ImportEstimate updateImportEstimate(VideoImportState& state, const std::string& startText,
                                    const std::string& endText, int ratioIndex) {
  // Blankness is judged on the same 7 characters that fieldValue reads, so a typed 0 stays
  // distinct from an empty field.
  bool hasStart = !trim(startText.substr(0, 7)).empty();
  bool hasEnd = !trim(endText.substr(0, 7)).empty();
  state.startSec = hasStart ? fieldValue(startText, 7) : 0;
  ImportEstimate result;
  if (!hasStart && !hasEnd) {
    result.count = std::max(state.totalFrames, 0);
  } else {
    // A blank end stands for durationSec, which has lost the part second: with start 2 in a 10.5 s
    // clip the span is 8 s. Only two blank fields count the full clip.
    int end = hasEnd ? fieldValue(endText, 7) : state.durationSec;
    if (end > state.durationSec) end = state.durationSec;
    // The span takes its share of totalFrames: from 2 to 6 in a clip of 10500 ms and 262 frames,
    // 4000 / 10500 * 262 truncates to 99.
    if (end >= state.startSec && state.durationMs > 0)
      result.count = static_cast<int>(static_cast<long double>(end - state.startSec) * 1000 /
                                      state.durationMs * state.totalFrames);
  }
  // Index 0 is every frame and index 8 one in nine; -1, a combo box without a selection, counts as
  // 0. With index 4, 99 frames give 19 images.
  int n = std::clamp(ratioIndex, 0, 8) + 1;
  result.estimate = result.count / n;
  result.countText = format(tx("视频帧数：%df"), result.count);
  result.hintText = format(tx("1/%d表示每%d帧提取1张图片，预计导入%d张图片。"), n, n, result.estimate);
  state.estimate = result.estimate;
  // Only a given end ties the limit to the estimate; a start alone leaves it at INT_MAX.
  state.importLimit = hasEnd ? result.estimate : INT_MAX;
  return result;
}

// Stops at the first failed check and names the field to focus. The image count comes from
// state.estimate, not from the texts, so that must be up to date.
StartCheck checkImportStart(const VideoImportState& state, const std::string& widthText,
                            const std::string& heightText, int rowsInList) {
  StartCheck check;
  auto refuse = [&check](std::string message, ImportField focus) {
    check.message = std::move(message);
    check.focus = focus;
    return check;
  };
  if (trim(widthText.substr(0, 4)).empty()) return refuse(tx("请输入视频的宽度"), ImportField::Width);
  if (trim(heightText.substr(0, 4)).empty()) return refuse(tx("请输入视频的高度"), ImportField::Height);
  check.width = fieldValue(widthText, 4);
  check.height = fieldValue(heightText, 4);
  // Text without leading digits was read as 0 and is refused here. A clip narrower than 16 pixels
  // has no width that passes both this check and the next; the height checks work alike.
  if (check.width < 16) return refuse(tx("宽度不能小于 16"), ImportField::Width);
  if (check.width > state.videoWidth)
    return refuse(format(tx("输入的宽度不能大于视频的宽度：%d"), state.videoWidth), ImportField::Width);
  if (check.height < 16) return refuse(tx("高度不能小于 16"), ImportField::Height);
  if (check.height > state.videoHeight)
    return refuse(format(tx("输入的高度不能大于视频的高度：%d"), state.videoHeight), ImportField::Height);
  if (state.estimate == 0) return refuse(tx("预计导入的图片数量不能为 0！"), ImportField::None);
  // A total of exactly MaxFrames is still accepted.
  if (rowsInList + state.estimate > MaxFrames)
    return refuse(format(tx("预计导入的图片数量(%d) + 已添加的图片数量(%d) = %d 张\n\n图片数量不能超过 %d 张！"),
                         state.estimate, rowsInList, state.estimate + rowsInList, MaxFrames),
                  ImportField::None);
  check.ok = true;
  return check;
}

// Takes the sizes as given, so checkImportStart has to pass first. The ratio is clamped as in the
// estimate, which keeps the step equal to the one shown.
void prepareImportRun(VideoImportState& state, int width, int height, int ratioIndex) {
  state.outWidth = width;
  state.outHeight = height;
  state.frameStep = std::clamp(ratioIndex, 0, 8) + 1;
  // Each kept frame stands for frameStep source frames: step 5 at 25 fps gives 0.2 seconds. An
  // unknown rate gives 0 instead of a division by zero.
  state.frameDelay = state.fps > 0 ? static_cast<float>((1.0 / state.fps) * state.frameStep) : 0.0f;
}

void closeVideoImport(VideoImportState& state) {
  // A running worker still decodes with the state; it releases it itself.
  if (!state.running) state.source.reset();
}

// Any answer other than ResultYes continues the import and leaves stopRequested as it was.
bool confirmStopImport(VideoImportState& state) {
  state.stopQuestionOpen = true;
  int answer = showMessage(tx("正在导入图片，如需停止导入请点击 [是] 按钮。\n\n如需继续导入，请点击 [否] 按钮。"),
                           tx(titles::Confirm), MessageIcon::Question, MessageButtons::YesNo);
  // The stop request is set before the worker is let go.
  if (answer == ResultYes) state.stopRequested = 1;
  state.stopQuestionOpen = false;
  return answer == ResultYes;
}
