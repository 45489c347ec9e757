// The video import worker: decode, select every n-th picture, scale it,
// save it as a JPEG file in the WorkFolder and add it to the list.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <future>
#include <system_error>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "common/output_file.h"
#include "common/services.h"
#include "common/thread_start.h"
#include "common/translation.h"
#include "common/worker_threads.h"
#include "common/text.h"
#include "import/video_import.h"
#include "project/frame_files.h"
#include "project/frame_list.h"
#include "project/thumbnail.h"

namespace {
// The JPEG encoder takes 4:2:0 pictures only, so every source format is
// scaled into this one.
constexpr AVPixelFormat OutputFormat = AV_PIX_FMT_YUVJ420P;

struct FrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

struct ScalerFree {
  void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};

// Waits while the stop question is open; then whether a stop is requested.
bool stopAsked(const VideoImportState& state) {
  while (state.stopQuestionOpen && !state.stopRequested)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return state.stopRequested != 0;
}

bool jpegError(const std::string& text) {
  showMessage(text, tx(titles::Error), MessageIcon::Error);
  return false;
}

// A frame file that took only part of its picture (a full disk), with the
// system's reason.
const std::string WriteError = "error: av_write_frame()\n\n";

// Everything one JPEG file needs; released on every path.
struct JpegWriter {
  AVCodecContext* encoder = nullptr;
  PacketPtr packet{av_packet_alloc()};

  ~JpegWriter() { avcodec_free_context(&encoder); }
};

// The encoder's packets are the JPEG file as it is (what the raw "mjpeg"
// muxer would write), so they go straight into the frame file the import
// created, never through a name.
bool writeJpeg(JpegWriter& writer, NewFile& file, const AVFrame* picture, AVRational timeBase) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
  if (!codec) return jpegError(tx("error: saveJPG - 没找到缩码器"));
  writer.encoder = avcodec_alloc_context3(codec);
  if (!writer.encoder || !writer.packet) return jpegError("error: saveJPG - avcodec_open2()");
  writer.encoder->width = picture->width;
  writer.encoder->height = picture->height;
  writer.encoder->codec_type = AVMEDIA_TYPE_VIDEO;
  writer.encoder->time_base = timeBase;
  writer.encoder->pix_fmt = OutputFormat;
  if (avcodec_open2(writer.encoder, codec, nullptr) < 0)
    return jpegError("error: saveJPG - avcodec_open2()");
  if (avcodec_send_frame(writer.encoder, picture) < 0)
    return jpegError("error: saveJPG - avcodec_encode_video2()");
  avcodec_send_frame(writer.encoder, nullptr);
  bool wrote = false;
  while (avcodec_receive_packet(writer.encoder, writer.packet.get()) == 0) {
    const bool ok = writeWholeBuffer(file.fd(), writer.packet->data,
                                     static_cast<size_t>(writer.packet->size));
    av_packet_unref(writer.packet.get());
    if (!ok) return jpegError(WriteError + systemErrorText(file.path()));
    wrote = true;
  }
  if (!wrote) return jpegError("error: saveJPG - avcodec_encode_video2()");
  if (!file.close()) return jpegError(WriteError + systemErrorText(file.path()));
  return true;
}

// One scaled picture as one JPEG file. A failed file is removed.
bool saveJPG(NewFile& file, const AVFrame* picture, AVRational timeBase) {
  bool saved;
  {
    JpegWriter writer;
    saved = writeJpeg(writer, file, picture, timeBase);
  }
  if (!saved) file.discard();
  return saved;
}

enum class Step { Continue, End, Fail };

// The list thumbnail's picture size for a frame of width x height: the
// thumbnail box's integer rule (portrait by height, the others by width).
void thumbnailPictureSize(int width, int height, int& outWidth, int& outHeight) {
  const int box = ThumbnailSize - 2;
  outWidth = width;
  outHeight = height;
  if (width <= box && height <= box) return;
  if (width / height == 0) {
    outWidth = std::max(1, box * width / height);
    outHeight = box;
  } else {
    outWidth = box;
    outHeight = std::max(1, box * height / width);
  }
}

// The frame's thumbnail from the picture in memory, so that adding the file
// does not read it back.
void rememberPictureThumbnail(const std::string& path, const AVFrame* picture) {
  int width = 0, height = 0;
  thumbnailPictureSize(picture->width, picture->height, width, height);
  std::unique_ptr<SwsContext, ScalerFree> scaler(
      sws_getContext(picture->width, picture->height, static_cast<AVPixelFormat>(picture->format),
                     width, height, AV_PIX_FMT_RGB24, SWS_AREA, nullptr, nullptr, nullptr));
  if (!scaler) return;
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  uint8_t* planes[4] = {rgb.data(), nullptr, nullptr, nullptr};
  int strides[4] = {width * 3, 0, 0, 0};
  sws_scale(scaler.get(), picture->data, picture->linesize, 0, picture->height, planes, strides);
  rememberThumbnail(path, rgb.data(), width, height);
}

// One taken picture on its way to the list: its file is written and its
// thumbnail made on a worker thread while decoding goes on.
struct SavedPicture {
  std::string path;
  bool saved = false;
  std::vector<MessageRequest> messages;  // shown when the picture's turn comes
};

SavedPicture savePicture(NewFile file, FramePtr picture, AVRational timeBase) {
  SavedPicture result;
  result.path = file.path();
  HeldMessages hold(result.messages);
  result.saved = saveJPG(file, picture.get(), timeBase);
  if (result.saved) rememberPictureThumbnail(result.path, picture.get());
  return result;
}

struct ExtractRun {
  ExtractRun(VideoImportState& s, const ImportTarget& t, ProgressSink& p)
      : state(s), target(t), progress(p) {}

  VideoImportState& state;
  const ImportTarget& target;
  ProgressSink& progress;
  FramePtr output{av_frame_alloc()};
  std::unique_ptr<SwsContext, ScalerFree> scaler;
  int skipCount = 0;
  int decoded = 0;
  int taken = 0;
  int submitted = 0;
  int imported = 0;
  const int threads = workerThreadCount();
  const size_t window = static_cast<size_t>(threads > 1 ? 2 * threads : 1);
  std::deque<std::future<SavedPicture>> pending;

  AVRational jpegTimeBase() const {
    // The frame-rate fraction itself, not its inverse: the encoder's rate
    // control then gives each picture a generous share of bits. A rate that
    // was never stored gets a usable one; the encoder refuses an empty one.
    if (state.fpsNum > 0 && state.fpsDen > 0) return AVRational{state.fpsNum, state.fpsDen};
    return AVRational{25, 1};
  }

  bool scale(const AVFrame* picture) {
    // Built from each picture's own size and format, so a stream that
    // changes size midway is still scaled from the right buffer.
    scaler.reset(sws_getCachedContext(scaler.release(), picture->width, picture->height,
                                      static_cast<AVPixelFormat>(picture->format), state.outWidth,
                                      state.outHeight, OutputFormat, SWS_BICUBIC, nullptr, nullptr,
                                      nullptr));
    if (!scaler || av_frame_make_writable(output.get()) < 0) return false;
    sws_scale(scaler.get(), picture->data, picture->linesize, 0, picture->height, output->data,
              output->linesize);
    output->pts = picture->pkt_dts == AV_NOPTS_VALUE ? 0 : picture->pkt_dts;
    return true;
  }

  Step takePicture(const AVFrame* picture) {
    ++decoded;
    if (decoded < skipCount) {
      progress.setText(format(tx("定位帧: %d / %d"), decoded, skipCount));
      return Step::Continue;
    }
    if (taken != 0 && taken % state.frameStep != 0) {
      ++taken;
      return Step::Continue;
    }
    if (!scale(picture)) {
      jpegError("error: sws_scale()");
      return Step::Fail;
    }
    if (target.frameCount() + static_cast<int>(pending.size()) > MaxFrames - 1) {
      Step step = addFinished(true);
      if (step != Step::Continue) return step;
      showMessage(format(tx(FrameLimitWarning), MaxFrames), tx(titles::Notice), MessageIcon::Warning);
      state.stopRequested = 1;
      return Step::End;
    }
    if (Step step = submit(); step != Step::Continue) return step;
    ++submitted;
    ++taken;
    if (submitted != state.importLimit) return addFinished(false);
    const Step step = addFinished(true);  // the last one is on its way
    return step == Step::Continue && !state.stopRequested ? Step::End : step;
  }

  // Starts saving the scaled picture; with one thread, or when no thread
  // can start, it is saved here and now.
  Step submit() {
    FramePtr copy(av_frame_clone(output.get()));  // the next scale writes into a fresh buffer
    if (!copy) {
      jpegError("error: av_frame_clone()");
      return Step::Fail;
    }
    if (pending.size() >= window) {
      Step step = addNext();
      if (step != Step::Continue) return step;
    }
    std::string path;
    NewFile file = createFrameFile("jpg", path);
    if (!file.valid()) {
      jpegError("error: avio_open()");
      return Step::Fail;
    }
    if (threads > 1) {
      try {
        pending.push_back(std::async(std::launch::async, savePicture, std::move(file),
                                     std::move(copy), jpegTimeBase()));
        return Step::Continue;
      } catch (const std::system_error&) {
      }
    }
    std::promise<SavedPicture> done;
    done.set_value(savePicture(std::move(file), std::move(copy), jpegTimeBase()));
    pending.push_back(done.get_future());
    return Step::Continue;
  }

  // Adds the oldest saved picture to the list, in the order taken.
  Step addNext() {
    if (stopAsked(state)) return Step::End;
    SavedPicture picture = pending.front().get();
    pending.pop_front();
    showHeldMessages(picture.messages);
    if (!picture.saved) return Step::Fail;
    if (target.addFrame(picture.path, state.frameDelay) == 1) ++state.framesAdded;
    if (target.refresh) target.refresh();
    ++imported;
    progress.setText(format(tx("导入图片: %d / %d"), imported, state.estimate));
    progress.setPosition(imported);
    if (imported == state.importLimit) return Step::End;
    return Step::Continue;
  }

  // Adds the saved pictures at the front that are ready (all of them when
  // `all`), stopping when the list or the user says so.
  Step addFinished(bool all) {
    while (!pending.empty() && !stopAsked(state)) {
      if (!all && pending.front().wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        break;
      Step step = addNext();
      if (step != Step::Continue) return step;
    }
    return Step::Continue;
  }

  // What a stop, a failure or the limit leaves unadded is not added: its
  // files are removed once written.
  void dropPending() {
    while (!pending.empty()) {
      SavedPicture picture = pending.front().get();
      pending.pop_front();
      if (picture.saved) std::remove(picture.path.c_str());
    }
  }

  // Seeks for a start beyond one minute; a nearer start, or a seek that
  // fails, counts decoded pictures off instead.
  void findStart() {
    VideoSource& source = *state.source;
    int64_t startUs = static_cast<int64_t>(state.startSec) * 1000000;
    if (state.startSec > 60) {
      AVStream* stream = source.format->streams[source.streamIndex];
      int64_t timestamp = av_rescale_q(startUs, AVRational{1, 1000000}, stream->time_base);
      if (av_seek_frame(source.format, source.streamIndex, timestamp, AVSEEK_FLAG_BACKWARD) >= 0) {
        avcodec_flush_buffers(source.decoder);
        skipCount = -1;
        return;
      }
    }
    skipCount = static_cast<int>(static_cast<long double>(startUs) / state.durationUs *
                                 state.totalFrames);
  }

  // Hands every picture the decoder has ready to takePicture.
  Step drainPictures(AVFrame* picture) {
    while (!state.stopRequested && avcodec_receive_frame(state.source->decoder, picture) == 0) {
      Step step = takePicture(picture);
      av_frame_unref(picture);
      if (step != Step::Continue) return step;
    }
    return Step::Continue;
  }

  Step decodeAll(AVFrame* picture, AVPacket* packet) {
    VideoSource& source = *state.source;
    while (!stopAsked(state)) {
      if (av_read_frame(source.format, packet) < 0) {
        // End of the file: the decoder still holds its delayed pictures.
        avcodec_send_packet(source.decoder, nullptr);
        return drainPictures(picture);
      }
      if (packet->stream_index != source.streamIndex) {
        av_packet_unref(packet);
        continue;
      }
      // A packet the decoder refuses gives no picture and is skipped.
      avcodec_send_packet(source.decoder, packet);
      av_packet_unref(packet);
      Step step = drainPictures(picture);
      if (step != Step::Continue) return step;
    }
    return Step::End;
  }
};
}  // namespace

bool extractVideoFrames(VideoImportState& state, const ImportTarget& target,
                        ProgressSink& progress) {
  if (!state.source || !state.source->decoder) return jpegError("error: av_frame_alloc()");
  ExtractRun run{state, target, progress};
  state.framesAdded = 0;
  FramePtr picture(av_frame_alloc());
  PacketPtr packet(av_packet_alloc());
  if (!picture || !run.output || !packet) return jpegError("error: av_frame_alloc()");
  run.output->format = OutputFormat;
  run.output->width = state.outWidth;
  run.output->height = state.outHeight;
  if (av_frame_get_buffer(run.output.get(), 0) < 0) return jpegError("error: av_malloc()");
  progress.setRange(state.estimate);
  progress.setPosition(0);
  run.findStart();
  Step step = run.decodeAll(picture.get(), packet.get());
  if (step != Step::Fail) step = run.addFinished(true);
  run.dropPending();
  if (target.refresh) target.refresh();
  return step != Step::Fail;
}

VideoImportResult runVideoImport(VideoImportState& state, const ImportTarget& target,
                                 ProgressSink& progress) {
  // A run in which the list took no frame at all has not succeeded.
  bool ok = extractVideoFrames(state, target, progress) &&
            (state.framesAdded > 0 || state.stopRequested);
  const bool stopped = state.stopRequested != 0;
  // An answer still awaited comes before the closing message; the work is
  // done, so it stops nothing.
  stopAsked(state);
  VideoImportResult result;
  if (!ok) {
    showMessage(tx("图片导入过程中发生错误，任务已停止！"), tx(titles::Notice), MessageIcon::Warning);
    result = VideoImportResult::Failed;
  } else if (stopped) {
    showMessage(tx("图片导入已停止！"), tx(titles::Notice), MessageIcon::Warning);
    result = VideoImportResult::Stopped;
  } else {
    showMessage(tx("图片导入完成！"), tx(titles::Done), MessageIcon::Information);
    result = VideoImportResult::Completed;
  }
  // The worker is done with the decoding state: release it here, then let
  // the dialog close.
  state.source.reset();
  state.running = false;
  progress.complete(result == VideoImportResult::Completed ? JobOutcome::Finished
                                                           : JobOutcome::Stopped);
  return result;
}

std::thread startVideoImport(VideoImportState& state, const ImportTarget& target,
                             ProgressSink& progress) {
  state.stopRequested = 0;
  state.running = true;
  try {
    return std::thread([&state, &target, &progress] { runVideoImport(state, target, progress); });
  } catch (const std::system_error&) {
    state.running = false;
    threadStartFailed();
  }
}
