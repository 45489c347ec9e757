// The FFmpeg side of an MP4 run: JPEG bytes in, H.264 packets in an MP4 file
// out. JPEG -> MJPEG decoder -> scaler (YUVJ420P or GRAY8) -> H.264 encoder.
// Every step returns null on success or the text of the failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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
  // Decodes one JPEG and scales it into the encoder picture.
  const char* loadPicture(const uint8_t* jpeg, size_t size);
  // Encodes the encoder picture once and writes its packet (one tick).
  const char* submitPicture();
  // Drains the encoder and writes the trailer.
  const char* finish();

  int packetsWritten() const { return packetsWritten_; }
  // The output file's first write error (an AVERROR), 0 when none.
  int writeError() const { return output_ && output_->pb ? output_->pb->error : 0; }
  const ScalerUse& scalerUse() const { return scalerUse_; }
  int encoderWidth() const { return encoderWidth_; }
  int encoderHeight() const { return encoderHeight_; }

private:
  const char* openDecoder();
  const char* openEncoder(const Mp4PipelineSettings& settings);
  const char* openFile(const std::string& path);
  const char* allocatePictures();
  const char* makeScalers();
  SwsContext* scalerFor(const AVFrame* picture);
  const char* writePacket();

  int width_ = 0, height_ = 0;
  int encoderWidth_ = 0, encoderHeight_ = 0;
  AVCodecContext* decoder_ = nullptr;
  AVFormatContext* output_ = nullptr;
  AVStream* stream_ = nullptr;
  AVCodecContext* encoder_ = nullptr;
  bool fileOpen_ = false;
  AVFrame* decoded_ = nullptr;
  AVFrame* picture_ = nullptr;
  bool pictureBuffer_ = false;
  AVPacket* inPacket_ = nullptr;
  AVPacket* outPacket_ = nullptr;
  SwsContext* colourScaler_ = nullptr;
  SwsContext* greyScaler_ = nullptr;
  SwsContext* otherScaler_ = nullptr;  // for a picture neither scaler fits
  int64_t nextTick_ = 0;
  int packetsWritten_ = 0;
  ScalerUse scalerUse_;
};
