// The FFmpeg side of an MP4 run: JPEG bytes in, H.264 packets in an MP4 file
// out. JPEG -> MJPEG decoder -> scaler (YUVJ420P or GRAY8) -> H.264 encoder.
// Every step returns null on success or the text of the failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

// How many decoded pictures each scaler converted.
struct ScalerUse {
  int colour = 0;  // YUVJ420P at the output size: the usual case
  int grey = 0;    // GRAY8 at the output size
  int other = 0;   // another size or pixel format
};

struct FrameDeleter {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// One MJPEG decoder with its scalers: a JPEG in, a YUV420P picture of the
// encoder's size out. Used by one thread at a time.
class JpegPictureDecoder {
public:
  JpegPictureDecoder() = default;
  JpegPictureDecoder(const JpegPictureDecoder&) = delete;
  JpegPictureDecoder& operator=(const JpegPictureDecoder&) = delete;
  ~JpegPictureDecoder();

  // The decoder for pictures of width x height, then (finishOpen) its
  // picture, packet and scalers to encoderWidth x encoderHeight.
  const char* openDecoder(int width, int height);
  const char* finishOpen(int encoderWidth, int encoderHeight);
  // Decodes one JPEG and scales it into a new picture.
  const char* decode(const uint8_t* jpeg, size_t size, FramePtr& picture);
  const ScalerUse& scalerUse() const { return scalerUse_; }

private:
  SwsContext* scalerFor(const AVFrame* picture);

  int width_ = 0, height_ = 0;
  int encoderWidth_ = 0, encoderHeight_ = 0;
  AVCodecContext* decoder_ = nullptr;
  AVFrame* decoded_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* colourScaler_ = nullptr;
  SwsContext* greyScaler_ = nullptr;
  SwsContext* otherScaler_ = nullptr;  // for a picture neither scaler fits
  ScalerUse scalerUse_;
};

struct Mp4PipelineSettings {
  int width = 0;   // the frames' size as it is
  int height = 0;
  int qmax = 23;
  const char* profile = "High";
  std::string outputPath;
  std::string encoderName;  // empty: the encoder FFmpeg gives for H.264
};

// Owns every FFmpeg handle of one run; the destructor releases them all
// (the file is closed, the trailer is written only by finish()).
class Mp4Pipeline {
public:
  Mp4Pipeline() = default;
  Mp4Pipeline(const Mp4Pipeline&) = delete;
  Mp4Pipeline& operator=(const Mp4Pipeline&) = delete;
  ~Mp4Pipeline();

  // Decoder, output file with its header, pictures and scalers, in that order.
  const char* open(const Mp4PipelineSettings& settings);
  // Decodes one JPEG and scales it into a new encoder picture. Safe to call
  // from several threads at once: each call uses a decoder no other call is
  // using (made when all are busy).
  const char* preparePicture(const uint8_t* jpeg, size_t size, FramePtr& picture);
  // Encodes a prepared picture once and writes its packet (one tick).
  const char* submitPicture(AVFrame* picture);
  // Drains the encoder and writes the trailer.
  const char* finish();

  int packetsWritten() const { return packetsWritten_; }
  // The output file's first write error (an AVERROR), 0 when none.
  int writeError() const { return output_ && output_->pb ? output_->pb->error : 0; }
  // Over every decoder, once no picture is being prepared.
  ScalerUse scalerUse() const;
  int encoderWidth() const { return encoderWidth_; }
  int encoderHeight() const { return encoderHeight_; }

private:
  const char* openEncoder(const Mp4PipelineSettings& settings);
  const char* openFile(const std::string& path);
  const char* writePacket();
  std::unique_ptr<JpegPictureDecoder> takeDecoder(const char*& error);
  void giveBack(std::unique_ptr<JpegPictureDecoder> decoder);

  int width_ = 0, height_ = 0;
  int encoderWidth_ = 0, encoderHeight_ = 0;
  AVFormatContext* output_ = nullptr;
  AVStream* stream_ = nullptr;
  AVCodecContext* encoder_ = nullptr;
  bool fileOpen_ = false;
  AVPacket* outPacket_ = nullptr;
  int64_t nextTick_ = 0;
  int packetsWritten_ = 0;
  mutable std::mutex decodersMutex_;
  std::vector<std::unique_ptr<JpegPictureDecoder>> idleDecoders_;
};
