/*
 * Exports the frame list as an animated WebP or APNG through FFmpeg. runAnimationExport() prepares
 * the run, exportAnimation() opens the encoder on a temporary file, and encodeFrames() renders on
 * worker threads while it encodes in list order. finishEncoder() then flushes and closes the file
 * before it is committed to its target. Helpers return an error text, empty on success; a stop
 * also returns empty, so callers must look at the stop flag as well. All times are in
 * milliseconds.
 */
#include "video/animation_export.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include "common/ordered_work.h"
#include "common/output_file.h"
#include "common/services.h"
#include "common/text.h"
#include "common/translation.h"
#include "common/worker_threads.h"
#include "image/magick_environment.h"
#include "render/gif_export.h"
#include "video/mp4_encode.h"

namespace {

const char* const LibraryErrorMessage = N_("错误：%s\n\n请进入官网联系我们的客服。");
const char* const TargetErrorMessage = N_("错误：%s");
const char* const LoadingLabel = N_("加载图片");
constexpr AVRational MillisecondBase{1, 1000};

const char* writingText(AnimationFormat format) {
  return format == AnimationFormat::WebP ? tx("正在生成webp动态图...") : tx("正在生成apng动态图...");
}

std::string avFailure(const char* operation, int code) {
  char reason[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, reason, sizeof reason);
  return format("%s: %s", operation, reason);
}

// Decides whether an APNG gets an alpha channel: background modes 0 and 3 do, the others are
// written as plain RGB.
bool hasTransparency(const OutputSettings& output) {
  return output.backgroundMode == 0 || output.backgroundMode == 3;
}

// The encoder, its container and the one picture being handed over.
struct Encoder {
  AVFormatContext* output = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  AVFrame* picture = nullptr;
  AVPacket* packet = nullptr;
  AnimationFormat format = AnimationFormat::WebP;
  int plays = 0;
  long long totalMilliseconds = 0;  // the sum of the delays sent
  // Cleared by finishEncoder() once it has closed the file, so the destructor closes it only after
  // an early end.
  bool fileOpen = false;

  // Works on a half-opened encoder as well, since FFmpeg's free functions accept null. The file is
  // closed before the container context that holds it is freed.
  ~Encoder() {
    av_packet_free(&packet);
    av_frame_free(&picture);
    avcodec_free_context(&codec);
    if (output && fileOpen) avio_closep(&output->pb);
    avformat_free_context(output);
  }
};

AVPixelFormat pictureFormat(const Encoder& encoder, const OutputSettings& output) {
  // The WebP encoder takes 8-bit BGRA and converts to its own colours itself.
  if (encoder.format == AnimationFormat::WebP) return AV_PIX_FMT_BGRA;
  return hasTransparency(output) ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24;
}

// Names the channel order for MagickExportImagePixels(). encodeImage() also takes the length as
// bytes per pixel, so keep one letter per byte.
const char* pixelMap(AVPixelFormat format) {
  if (format == AV_PIX_FMT_BGRA) return "BGRA";
  if (format == AV_PIX_FMT_RGBA) return "RGBA";
  return "RGB";
}

std::string openCodec(Encoder& encoder, const AnimationSettings& settings,
                      const OutputSettings& output) {
  const AVCodec* codec = encoder.format == AnimationFormat::WebP
                             ? avcodec_find_encoder_by_name("libwebp_anim")
                             : avcodec_find_encoder(AV_CODEC_ID_APNG);
  if (!codec) return encoder.format == AnimationFormat::WebP ? "no libwebp_anim encoder"
                                                             : "no apng encoder";
  encoder.codec = avcodec_alloc_context3(codec);
  if (!encoder.codec) return "avcodec_alloc_context3() failed";
  AVCodecContext* context = encoder.codec;
  context->width = output.width;
  context->height = output.height;
  context->pix_fmt = pictureFormat(encoder, output);
  context->time_base = MillisecondBase;
  // No fixed rate: each frame has its own duration.
  context->framerate = {0, 1};
  // The flags and private options have to be set before avcodec_open2(), which reads them. The
  // container must therefore exist before the codec is opened.
  if (encoder.output->oformat->flags & AVFMT_GLOBALHEADER)
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (encoder.format == AnimationFormat::WebP) {
    av_opt_set_int(context->priv_data, "lossless", settings.lossless ? 1 : 0, 0);
    // Left at the encoder's default in lossless mode.
    if (!settings.lossless)
      av_opt_set_double(context->priv_data, "quality", settings.quality, 0);
  }
  const int opened = avcodec_open2(context, codec, nullptr);
  if (opened < 0) return avFailure("avcodec_open2()", opened);
  encoder.picture = av_frame_alloc();
  encoder.packet = av_packet_alloc();
  if (!encoder.picture || !encoder.packet) return "av_frame_alloc() failed";
  // av_frame_get_buffer() works out the buffer from format, width and height, so these come first.
  encoder.picture->format = context->pix_fmt;
  encoder.picture->width = context->width;
  encoder.picture->height = context->height;
  const int buffer = av_frame_get_buffer(encoder.picture, 0);
  return buffer < 0 ? avFailure("av_frame_get_buffer()", buffer) : "";
}

// The order matters: container, codec, stream, file, header. The stream copies its parameters from
// the opened codec, and the header needs both the stream and the open file.
std::string openEncoder(Encoder& encoder, const AnimationSettings& settings,
                        const OutputSettings& output, const std::string& path,
                        double lastDelaySeconds) {
  encoder.format = settings.format;
  encoder.plays = animationPlays(output.loopIndex);
  const char* muxer = settings.format == AnimationFormat::WebP ? "webp" : "apng";
  if (avformat_alloc_output_context2(&encoder.output, nullptr, muxer, path.c_str()) < 0 ||
      !encoder.output)
    return "avformat_alloc_output_context2() failed";
  std::string failure = openCodec(encoder, settings, output);
  if (!failure.empty()) return failure;
  encoder.stream = avformat_new_stream(encoder.output, nullptr);
  if (!encoder.stream) return "avformat_new_stream() failed";
  // Only a wish: writing the header may choose another time base, which is why drainPackets()
  // rescales.
  encoder.stream->time_base = MillisecondBase;
  const int copied = avcodec_parameters_from_context(encoder.stream->codecpar, encoder.codec);
  if (copied < 0) return avFailure("avcodec_parameters_from_context()", copied);
  const int opened = avio_open(&encoder.output->pb, path.c_str(), AVIO_FLAG_WRITE);
  if (opened < 0) return avFailure("avio_open()", opened);
  encoder.fileOpen = true;
  AVDictionary* options = nullptr;
  if (settings.format == AnimationFormat::Apng) {
    av_dict_set_int(&options, "plays", encoder.plays, 0);
    // The container takes each delay from the next frame's time; the last
    // frame's own comes from here.
    const std::string last = format("%d/1000", animationDelayMilliseconds(lastDelaySeconds));
    // A last delay of 100 milliseconds is passed as "100/1000" seconds.
    av_dict_set(&options, "final_delay", last.c_str(), 0);
  } else {
    av_dict_set_int(&options, "loop", encoder.plays, 0);
  }
  const int header = avformat_write_header(encoder.output, &options);
  // The muxer takes out the entries it used; whatever is left is freed here, on failure too.
  av_dict_free(&options);
  return header < 0 ? avFailure("avformat_write_header()", header) : "";
}

// Writes every packet the encoder has ready.
std::string drainPackets(Encoder& encoder) {
  for (;;) {
    const int received = avcodec_receive_packet(encoder.codec, encoder.packet);
    // Neither is an error: EAGAIN asks for another frame, and EOF follows the last packet after
    // the flush.
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return "";
    if (received < 0) return avFailure("avcodec_receive_packet()", received);
    // The WebP encoder gives the whole animation as one packet, with an
    // endless loop and a last delay of its own; both are set in it here.
    if (encoder.format == AnimationFormat::WebP &&
        !setWebpTiming(encoder.packet->data, static_cast<size_t>(encoder.packet->size),
                       encoder.plays, encoder.totalMilliseconds))
      return "libwebp_anim: no animation in the encoded data";
    // From the codec's milliseconds to the time base the stream has since the header was written.
    av_packet_rescale_ts(encoder.packet, encoder.codec->time_base, encoder.stream->time_base);
    encoder.packet->stream_index = encoder.stream->index;
    const int written = av_interleaved_write_frame(encoder.output, encoder.packet);
    if (written < 0) return avFailure("av_interleaved_write_frame()", written);
  }
}

std::string encodeImage(Encoder& encoder, MagickWand* image, int64_t start, int duration) {
  AVFrame* picture = encoder.picture;
  // The encoder may still hold the previous picture's buffer; in that case this gives the frame a
  // new one, so the pixels below do not change what was already sent.
  const int made = av_frame_make_writable(picture);
  if (made < 0) return avFailure("av_frame_make_writable()", made);
  const int width = picture->width, height = picture->height;
  // The encoder's size is fixed, so an image of another size is stretched to it without regard to
  // its proportions.
  if (static_cast<int>(MagickGetImageWidth(image)) != width ||
      static_cast<int>(MagickGetImageHeight(image)) != height)
    MagickResizeImage(image, static_cast<size_t>(width), static_cast<size_t>(height),
                      LanczosFilter, 1.0);
  const char* map = pixelMap(static_cast<AVPixelFormat>(picture->format));
  const size_t bytesPerPixel = std::strlen(map);
  std::vector<unsigned char> row(static_cast<size_t>(width) * bytesPerPixel);
  for (int y = 0; y < height; ++y) {
    if (MagickExportImagePixels(image, 0, y, static_cast<size_t>(width), 1, map, CharPixel,
                                row.data()) == MagickFalse)
      return takeWandException(image) + " (MagickExportImagePixels())";
    // Copied row by row because the frame's rows may be padded: 101 RGB pixels take 303 bytes,
    // while linesize can be larger.
    std::memcpy(picture->data[0] + static_cast<ptrdiff_t>(y) * picture->linesize[0], row.data(),
                row.size());
  }
  picture->pts = start;
  picture->pkt_duration = duration;
  const int sent = avcodec_send_frame(encoder.codec, picture);
  if (sent < 0) return avFailure("avcodec_send_frame()", sent);
  return drainPackets(encoder);
}

// A null frame tells the encoder that no more input follows. WebP delivers its packet only now,
// when totalMilliseconds covers every frame.
std::string finishEncoder(Encoder& encoder) {
  const int sent = avcodec_send_frame(encoder.codec, nullptr);
  if (sent < 0) return avFailure("avcodec_send_frame()", sent);
  std::string failure = drainPackets(encoder);
  if (!failure.empty()) return failure;
  const int trailer = av_write_trailer(encoder.output);
  if (trailer < 0) return avFailure("av_write_trailer()", trailer);
  // Closed here and not left to the destructor, because an error in writing the last buffered
  // bytes shows up only in this result.
  const int closed = avio_closep(&encoder.output->pb);
  encoder.fileOpen = false;
  return closed < 0 ? avFailure("avio_closep()", closed) : "";
}

// What a worker hands back: the image and the messages raised while it was made, to be shown later
// by the thread that encodes.
struct RenderedImage {
  WandPtr image;  // null when the frame could not be made (its message is held)
  std::vector<MessageRequest> messages;
};

// Runs on a worker thread. HeldMessages gathers the messages so that no worker opens a message box
// itself.
RenderedImage renderImage(const FrameEntry& entry, const RenderContext& context) {
  RenderedImage rendered;
  HeldMessages hold(rendered.messages);
  rendered.image = renderFrame(entry, RenderMode::GifMode, context);
  return rendered;
}

// Holds references only, so everything named here must outlive the run.
struct AnimationRun {
  const FrameList& frames;
  const RenderContext& context;
  const AnimationSettings& settings;
  ProgressSink& sink;
  StopFlag& stop;
};

bool stopRequested(const AnimationRun& run) { return run.stop.load() != 0; }

// Every frame rendered on the pool and encoded in list order.
std::string encodeFrames(AnimationRun& run, Encoder& encoder) {
  const int total = run.frames.count();
  OrderedWork<RenderedImage> rendering(
      total, workerThreadCount(),
      [&run](int index) { return renderImage(*run.frames.at(index), run.context); },
      [&run] { return stopRequested(run); });
  // Each frame starts where the one before ends: delays of 100, 50 and 200 start at 0, 100 and
  // 150, and the total is 350.
  int64_t start = 0;
  for (int index = 0; index < total; ++index) {
    if (stopRequested(run)) return "";
    run.sink.setText(frameProgressText(tx(LoadingLabel), index + 1, total));
    run.sink.setPosition(index);
    std::optional<RenderedImage> frame = rendering.take(index);
    // A frame the stop cut short is dropped with whatever it held.
    if (!frame || stopRequested(run)) return "";
    // Shown in list order, whichever worker finished first.
    showHeldMessages(frame->messages);
    if (!frame->image) {
      run.stop.store(1);  // its message has just been shown
      return "";
    }
    const int duration = animationDelayMilliseconds(run.frames.at(index)->delay);
    std::string failure = encodeImage(encoder, frame->image.get(), start, duration);
    if (!failure.empty()) return failure;
    start += duration;
    encoder.totalMilliseconds = start;
  }
  return "";
}

// Sets the stop flag so that rendering and callers end too; always returns false so that it can be
// returned directly.
bool fail(AnimationRun& run, const char* message, const std::string& why) {
  showMessage(format(message, why.c_str()), tx(titles::Error), MessageIcon::Error);
  run.stop.store(1);
  return false;
}

bool exportAnimation(AnimationRun& run, const std::string& outputPath) {
  OutputTarget target;
  TemporaryOutput temporary;
  std::string failure;
  const char* suffix = run.settings.format == AnimationFormat::WebP ? ".webp" : ".png";
  // Only the name is needed: FFmpeg opens the file again by its path, so our own descriptor is
  // closed first.
  if (!resolveOutputTarget(outputPath, target, failure) ||
      !temporary.create(target, suffix, failure) || !temporary.closeFd(failure))
    return fail(run, tx(TargetErrorMessage), failure);
  // Needs at least one frame, which runAnimationExport() checks.
  const FrameEntry* last = run.frames.at(run.frames.count() - 1);
  // Declared after `temporary` and so destroyed before it: the file is closed by the time the
  // temporary output is cleaned up.
  Encoder encoder;
  failure = openEncoder(encoder, run.settings, run.context.output, temporary.path(), last->delay);
  if (failure.empty()) failure = encodeFrames(run, encoder);
  // A stop by the user, or a frame whose message was already shown, ends without a further message
  // and without a commit.
  if (failure.empty() && stopRequested(run)) return false;
  if (failure.empty()) {
    run.sink.setText(writingText(run.settings.format));
    // The frames are all encoded, and the stop flag is not read after this point.
    run.sink.setStopEnabled(false);
    failure = finishEncoder(encoder);
  }
  if (failure.empty() && temporary.commit(failure)) return true;
  return fail(run, tx(LibraryErrorMessage), failure);
}

}  // namespace

// Goes through the GIF's hundredths of a second, so all formats play at the same speed: 7
// hundredths become 70 milliseconds.
int animationDelayMilliseconds(double delaySeconds) {
  return gifDelayCentiseconds(delaySeconds) * 10;
}

// Zero means endless play in both formats, and a negative index is mapped to it.
int animationPlays(int loopIndex) { return loopIndex < 0 ? 0 : loopIndex; }

namespace {

// Starts with the highest byte: 2C 01 00 gives 0x012C, which is 300.
size_t littleEndian(const unsigned char* at, int bytes) {
  size_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | at[i];
  return value;
}

// Bits above the given bytes are dropped, so callers limit the value first.
void putLittleEndian(unsigned char* at, int bytes, size_t value) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i) & 0xff);
}

}  // namespace

// Changes loop count and last duration in place, so neither the size nor any chunk length changes.
// Returns false, with nothing written, when the data is no complete animation.
bool setWebpTiming(unsigned char* data, size_t size, int plays, long long totalMilliseconds) {
  if (!data || size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WEBP", 4))
    return false;
  unsigned char* loop = nullptr;
  unsigned char* lastDuration = nullptr;
  long long before = 0, lastLength = 0;  // the frames' durations before the last one
  // Each chunk has a four-letter name, a four-byte length and its body; the condition makes sure
  // that a whole chunk header can be read.
  for (size_t at = 12; at + 8 <= size;) {
    const size_t length = littleEndian(data + at + 4, 4);
    // The subtraction cannot wrap, since the loop condition guarantees at + 8 <= size.
    if (length > size - at - 8) return false;
    unsigned char* body = data + at + 8;
    // The loop count follows the four bytes of background colour.
    if (std::memcmp(data + at, "ANIM", 4) == 0 && length >= 6) loop = body + 4;
    // The duration follows four three-byte fields for position and size, hence offset 12.
    if (std::memcmp(data + at, "ANMF", 4) == 0 && length >= 16) {
      // A duration is added only when another frame follows, which leaves the last one out of
      // `before`.
      if (lastDuration) before += lastLength;
      lastDuration = body + 12;
      lastLength = static_cast<long long>(littleEndian(lastDuration, 3));
    }
    // A body of 5 bytes moves on by 8 + 5 + 1 = 14.
    at += 8 + length + (length & 1);  // chunks are padded to an even size
  }
  if (!loop || !lastDuration) return false;
  // The field has 16 bits, so larger counts become 65535.
  putLittleEndian(loop, 2, static_cast<size_t>(std::clamp(plays, 0, 0xffff)));
  // The last frame gets what the others leave: with 350 in total and 150 before it, 200. The
  // limits fit the 24-bit field and prevent a negative length.
  const long long rest = std::clamp(totalMilliseconds - before, 0LL, 0xffffffLL);
  putLittleEndian(lastDuration, 3, static_cast<size_t>(rest));
  return true;
}

// An empty list ends as Stopped without a message. The sink is completed on every outcome, after
// the output has been committed or dropped.
JobOutcome runAnimationExport(const FrameList& frames, const RenderContext& context,
                              const AnimationSettings& settings, const std::string& outputPath,
                              ProgressSink& sink, StopFlag& stop) {
  startMagick();
  sink.setRange(frames.count());
  // A stop makes the renders under way give up.
  const RenderContext stoppable{context.output, context.fonts, &stop};
  AnimationRun run{frames, stoppable, settings, sink, stop};
  const bool finished = frames.count() > 0 && exportAnimation(run, outputPath);
  const JobOutcome outcome = finished ? JobOutcome::Finished : JobOutcome::Stopped;
  sink.complete(outcome);
  return outcome;
}
