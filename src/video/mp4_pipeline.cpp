/*
 * Turns JPEG bytes into an H.264 MP4 in two stages. preparePicture() may run on several threads:
 * it borrows a decoder from a mutex-guarded idle list, decodes, scales to the even encoder size
 * and gives the decoder back. The encoder and muxer have no lock, so submitPicture() and finish()
 * belong to one thread, in display order. open() must succeed first, and finish() writes the
 * trailer that completes the file. Steps return null on success or a constant message text on
 * failure.
 */
#include "video/mp4_pipeline.h"

#include <climits>
#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include "video/mp4_messages.h"
#include "video/mp4_settings.h"
#include "video/tick_count.h"

namespace {
// One unit is one tick, so a picture's pts is simply its tick number: tick 50 is shown at 2
// seconds.
constexpr AVRational TickTimeBase{1, TicksPerSecond};
}

// Also runs after a half-done open: the FFmpeg free functions accept members that are still null.
JpegPictureDecoder::~JpegPictureDecoder() {
  sws_freeContext(colourScaler_);
  sws_freeContext(greyScaler_);
  sws_freeContext(otherScaler_);
  av_frame_free(&decoded_);
  av_packet_free(&packet_);
  avcodec_free_context(&decoder_);
}

// First half of opening, which needs just the source size. Mp4Pipeline::open() runs it before the
// output exists, so a missing decoder is reported before a file is touched.
const char* JpegPictureDecoder::openDecoder(int width, int height) {
  width_ = width;
  height_ = height;
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
  if (!codec) return mp4_errors::NoDecoder;
  decoder_ = avcodec_alloc_context3(codec);
  if (!decoder_) return mp4_errors::DecoderContext;
  decoder_->width = width_;
  decoder_->height = height_;
  // A starting value; the decoder sets the real format from the JPEG it reads, which is why
  // scalerFor() looks at the picture instead.
  decoder_->pix_fmt = AV_PIX_FMT_YUVJ420P;
  // One thread a decoder: the pictures are decoded side by side instead.
  decoder_->thread_count = 1;
#ifdef AV_CODEC_CAP_TRUNCATED
  if (codec->capabilities & AV_CODEC_CAP_TRUNCATED) decoder_->flags |= AV_CODEC_FLAG_TRUNCATED;
#endif
  if (avcodec_open2(decoder_, codec, nullptr) < 0) return mp4_errors::DecoderOpen;
  return nullptr;
}

// Second half of opening: the reusable frame and packet, and the two scalers for the expected
// source size. decode() relies on all of them, so a decoder must not reach the idle list before
// this succeeds.
const char* JpegPictureDecoder::finishOpen(int encoderWidth, int encoderHeight) {
  encoderWidth_ = encoderWidth;
  encoderHeight_ = encoderHeight;
  decoded_ = av_frame_alloc();
  if (!decoded_) return mp4_errors::DecodedPicture;
  packet_ = av_packet_alloc();
  if (!packet_) return mp4_errors::Packet;
  colourScaler_ = sws_getContext(width_, height_, AV_PIX_FMT_YUVJ420P, encoderWidth_,
                                 encoderHeight_, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr,
                                 nullptr, nullptr);
  if (!colourScaler_) return mp4_errors::ColourScaler;
  greyScaler_ = sws_getContext(width_, height_, AV_PIX_FMT_GRAY8, encoderWidth_, encoderHeight_,
                               AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!greyScaler_) return mp4_errors::GreyScaler;
  return nullptr;
}

// The decoder's own picture format decides: a greyscale JPEG has no chroma
// planes, so handing it to the colour scaler would read memory it lacks. A
// picture of another size or format gets a scaler of its own.
SwsContext* JpegPictureDecoder::scalerFor(const AVFrame* picture) {
  if (picture->width == width_ && picture->height == height_) {
    if (picture->format == AV_PIX_FMT_YUVJ420P) {
      ++scalerUse_.colour;
      return colourScaler_;
    }
    if (picture->format == AV_PIX_FMT_GRAY8) {
      ++scalerUse_.grey;
      return greyScaler_;
    }
  }
  ++scalerUse_.other;
  // The cached call keeps the context while size and format stay the same; otherwise it frees the
  // old one and returns a new one. Storing the result back keeps a single owner, and it is null
  // when no scaler can be made.
  otherScaler_ = sws_getCachedContext(otherScaler_, picture->width, picture->height,
                                      static_cast<AVPixelFormat>(picture->format), encoderWidth_,
                                      encoderHeight_, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr,
                                      nullptr, nullptr);
  return otherScaler_;
}

// One JPEG in, one new YUV 4:2:0 picture out. The caller owns the picture, so it stays valid after
// this decoder has moved on to another image.
const char* JpegPictureDecoder::decode(const uint8_t* jpeg, size_t size, FramePtr& picture) {
  // A packet of our own, so that the decoder finds the padding it reads past the end.
  if (size == 0 || size > static_cast<size_t>(INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE) ||
      av_new_packet(packet_, static_cast<int>(size)) < 0)
    return mp4_errors::Decode;
  std::memcpy(packet_->data, jpeg, size);
  int result = avcodec_send_packet(decoder_, packet_);
  // The decoder holds its own reference to the data by now, so the packet is released before the
  // result is checked and is empty for the next call on either path.
  av_packet_unref(packet_);
  if (result < 0) return mp4_errors::Decode;
  av_frame_unref(decoded_);
  result = avcodec_receive_frame(decoder_, decoded_);
  if (result == AVERROR(EAGAIN)) return mp4_errors::NoPicture;
  if (result < 0) return mp4_errors::Decode;

  SwsContext* scaler = scalerFor(decoded_);
  if (!scaler) return mp4_errors::Decode;
  picture.reset(av_frame_alloc());
  if (!picture) return mp4_errors::EncoderPicture;
  picture->width = encoderWidth_;
  picture->height = encoderHeight_;
  picture->format = AV_PIX_FMT_YUV420P;
  // Width, height and format must be set before this call, which works out the plane sizes from
  // them.
  if (av_frame_get_buffer(picture.get(), 32) < 0) return mp4_errors::ImageBuffer;
  // An odd source is stretched to the even size rather than padded: 641 x 479 becomes 642 x 480.
  sws_scale(scaler, decoded_->data, decoded_->linesize, 0, decoded_->height, picture->data,
            picture->linesize);
  return nullptr;
}

// Frees without writing a trailer, so a run dropped before finish() leaves an incomplete file. The
// file is closed through output_, hence before output_ itself is freed.
Mp4Pipeline::~Mp4Pipeline() {
  av_packet_free(&outPacket_);
  avcodec_free_context(&encoder_);
  if (output_) {
    if (fileOpen_) avio_closep(&output_->pb);
    avformat_free_context(output_);
  }
}

const char* Mp4Pipeline::open(const Mp4PipelineSettings& settings) {
  width_ = settings.width;
  height_ = settings.height;
  encoderWidth_ = evenSize(width_);
  encoderHeight_ = evenSize(height_);
  auto first = std::make_unique<JpegPictureDecoder>();
  if (const char* error = first->openDecoder(width_, height_)) return error;
  if (avformat_alloc_output_context2(&output_, nullptr, "mp4", settings.outputPath.c_str()) < 0 ||
      !output_)
    return mp4_errors::OutputContext;
  // The encoder comes before the file: the header written by openFile() needs the stream
  // parameters that openEncoder() fills in.
  if (const char* error = openEncoder(settings)) return error;
  if (const char* error = openFile(settings.outputPath)) return error;
  outPacket_ = av_packet_alloc();
  if (!outPacket_) return mp4_errors::Packet;
  if (const char* error = first->finishOpen(encoderWidth_, encoderHeight_)) return error;
  giveBack(std::move(first));
  return nullptr;
}

// Returns an idle decoder or opens a new one, so the list grows to the largest number in use at
// once. `error` is set just when the result is null.
std::unique_ptr<JpegPictureDecoder> Mp4Pipeline::takeDecoder(const char*& error) {
  {
    std::lock_guard<std::mutex> lock(decodersMutex_);
    if (!idleDecoders_.empty()) {
      std::unique_ptr<JpegPictureDecoder> decoder = std::move(idleDecoders_.back());
      idleDecoders_.pop_back();
      return decoder;
    }
  }
  // Opened outside the lock, so that other threads can take and return decoders meanwhile. The
  // sizes read here are fixed by open() before any worker starts.
  auto decoder = std::make_unique<JpegPictureDecoder>();
  error = decoder->openDecoder(width_, height_);
  if (!error) error = decoder->finishOpen(encoderWidth_, encoderHeight_);
  if (error) return nullptr;
  return decoder;
}

void Mp4Pipeline::giveBack(std::unique_ptr<JpegPictureDecoder> decoder) {
  std::lock_guard<std::mutex> lock(decodersMutex_);
  idleDecoders_.push_back(std::move(decoder));
}

const char* Mp4Pipeline::preparePicture(const uint8_t* jpeg, size_t size, FramePtr& picture) {
  const char* error = nullptr;
  std::unique_ptr<JpegPictureDecoder> decoder = takeDecoder(error);
  if (!decoder) return error;
  error = decoder->decode(jpeg, size, picture);
  // Returned after a failed decode too, so one bad image does not cost a decoder or its scaler
  // counts.
  giveBack(std::move(decoder));
  return error;
}

// Sums the idle decoders; one still on loan is not counted, so the total is complete once the
// workers are done.
ScalerUse Mp4Pipeline::scalerUse() const {
  std::lock_guard<std::mutex> lock(decodersMutex_);
  ScalerUse total;
  for (const auto& decoder : idleDecoders_) {
    total.colour += decoder->scalerUse().colour;
    total.grey += decoder->scalerUse().grey;
    total.other += decoder->scalerUse().other;
  }
  return total;
}

const char* Mp4Pipeline::openEncoder(const Mp4PipelineSettings& settings) {
  const AVCodec* codec = settings.encoderName.empty()
                             ? avcodec_find_encoder(AV_CODEC_ID_H264)
                             : avcodec_find_encoder_by_name(settings.encoderName.c_str());
  // A lookup by name can find an encoder of another media type, hence the type check.
  if (!codec || codec->type != AVMEDIA_TYPE_VIDEO) return mp4_errors::NoEncoder;
  stream_ = avformat_new_stream(output_, nullptr);
  if (!stream_) return mp4_errors::NewStream;
  stream_->time_base = TickTimeBase;
  stream_->id = static_cast<int>(output_->nb_streams) - 1;

  encoder_ = avcodec_alloc_context3(codec);
  if (!encoder_) return mp4_errors::EncoderOpen;
  encoder_->codec_type = AVMEDIA_TYPE_VIDEO;
  encoder_->codec_id = codec->id;
  encoder_->width = encoderWidth_;
  encoder_->height = encoderHeight_;
  encoder_->pix_fmt = AV_PIX_FMT_YUV420P;
  encoder_->time_base = TickTimeBase;
  encoder_->framerate = AVRational{TicksPerSecond, 1};
  encoder_->bit_rate = 256000;
  encoder_->qmin = 10;
  encoder_->qmax = settings.qmax;
  encoder_->qcompress = 0.6f;
  encoder_->max_qdiff = 4;
  encoder_->gop_size = 128;
  // Without B-frames, packets leave in display order. submitPicture() expects a packet for each
  // picture, and writePacket() sets dts equal to pts; both depend on this.
  encoder_->max_b_frames = 0;
  if (encoder_->priv_data) {
    // The results are ignored: an encoder that lacks these private options keeps its own defaults.
    av_opt_set(encoder_->priv_data, "preset", "slow", 0);
    av_opt_set(encoder_->priv_data, "tune", "zerolatency", 0);
  }
  // Must be set before avcodec_open2(), which then puts the parameter sets into the extradata for
  // the file header instead of into the stream.
  if (output_->oformat->flags & AVFMT_GLOBALHEADER) encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

  AVDictionary* options = nullptr;
  av_dict_set(&options, "profile", settings.profile, 0);
  int result = avcodec_open2(encoder_, codec, &options);
  // avcodec_open2() leaves the options it did not use in the dictionary, so it is freed whether or
  // not the open worked.
  av_dict_free(&options);
  if (result < 0 || avcodec_parameters_from_context(stream_->codecpar, encoder_) < 0)
    return mp4_errors::EncoderOpen;
  return nullptr;
}

const char* Mp4Pipeline::openFile(const std::string& path) {
  if (!(output_->oformat->flags & AVFMT_NOFILE)) {
    // Always a local file: without the prefix a name such as "a:b.mp4" or
    // "pipe:1.mp4" would be taken for a protocol.
    const std::string url = "file:" + path;
    if (avio_open(&output_->pb, url.c_str(), AVIO_FLAG_WRITE) < 0) return mp4_errors::FileOpen;
    // Tells the destructor that there is an open file to close.
    fileOpen_ = true;
  }
  // The muxer fixes the stream's time base here (1/12800 for mp4).
  if (avformat_write_header(output_, nullptr) < 0) return mp4_errors::WriteHeader;
  return nullptr;
}

// Shows the picture for one more tick. A frame lasting several ticks is submitted again unchanged
// except for its pts, so it is decoded and scaled once.
const char* Mp4Pipeline::submitPicture(AVFrame* picture) {
  picture->pts = nextTick_;
  if (avcodec_send_frame(encoder_, picture) < 0) return mp4_errors::Encode;
  int result = avcodec_receive_packet(encoder_, outPacket_);
  if (result == AVERROR(EAGAIN)) return mp4_errors::NoPacket;
  if (result < 0) return mp4_errors::Encode;
  // Counted before writePacket(), whose fallback pts is therefore nextTick_ - 1: the first picture
  // has tick 0 while nextTick_ is already 1.
  ++nextTick_;
  return writePacket();
}

// A packet keeps the encoder's own key-frame mark, so the file's index names
// only true sync points and a seek starts at a picture that decodes alone;
// its time stamps count 1/25-second ticks in the stream's time base.
const char* Mp4Pipeline::writePacket() {
  outPacket_->stream_index = stream_->index;
  if (outPacket_->pts == AV_NOPTS_VALUE) outPacket_->pts = nextTick_ - 1;
  outPacket_->dts = outPacket_->pts;
  outPacket_->duration = 1;
  // With a stream base of 1/12800 a tick becomes 12800 / 25 = 512 units, so tick 3 is written as
  // 1536 with duration 512.
  av_packet_rescale_ts(outPacket_, encoder_->time_base, stream_->time_base);
  int result = av_interleaved_write_frame(output_, outPacket_);
  av_packet_unref(outPacket_);
  if (result < 0) return mp4_errors::WritePacket;
  ++packetsWritten_;
  return nullptr;
}

// Ends the encoding: the null frame puts the encoder into draining, after which it takes no more
// pictures.
const char* Mp4Pipeline::finish() {
  // With "zerolatency" and no B-frames nothing is held back; drain anyway so
  // that an encoder that does hold pictures loses none.
  if (avcodec_send_frame(encoder_, nullptr) < 0) return mp4_errors::Encode;
  int result;
  while ((result = avcodec_receive_packet(encoder_, outPacket_)) >= 0)
    if (const char* error = writePacket()) return error;
  // Draining ends with AVERROR_EOF; another result is a real failure, and the trailer is then not
  // written.
  if (result != AVERROR_EOF) return mp4_errors::Encode;
  if (av_write_trailer(output_) < 0) return mp4_errors::WriteTrailer;
  return nullptr;
}
