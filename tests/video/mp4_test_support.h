// Reads a written MP4 back with FFmpeg and makes small image fixtures, for
// the MP4 tests.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include "image/wand.h"
#include "support/image_fixtures.h"
#include "support/temp_environment.h"
#include "video/mp4_frame_source.h"

// One decoded picture's averages; for 8-bit planes each value lies within the range given below.
struct DecodedPictureMeans {
  double y = 0, u = 0, v = 0;  // plane averages, 0..255
};

// Check opened before the rest: when it is false, the other fields still hold their defaults. The
// pts values follow packet order in the file, while pictures follow the decoder's output order, so
// equal indexes need not mean the same picture.
struct Mp4ReadBack {
  bool opened = false;
  int width = 0, height = 0;
  std::string profile;
  AVRational timeBase{0, 1};
  std::vector<int64_t> pts;
  int keyPackets = 0;
  std::vector<DecodedPictureMeans> pictures;
  int packets() const { return static_cast<int>(pts.size()); }
};

// Steps from row to row by linesize, not width, because FFmpeg may pad rows; using width would
// read padding as samples. Reads one byte per sample, and needs a non-empty plane, since a zero
// size divides by zero.
inline double planeMean(const AVFrame* frame, int plane, int width, int height) {
  double sum = 0;
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col) sum += frame->data[plane][row * frame->linesize[plane] + col];
  return sum / (static_cast<double>(width) * height);
}

inline Mp4ReadBack readMp4(const std::string& path) {
  Mp4ReadBack back;
  AVFormatContext* input = nullptr;
  // The container's own key-frame marks, not what a parser reads from the
  // bitstream.
  AVDictionary* options = nullptr;
  av_dict_set(&options, "fflags", "noparse+nofillin", 0);
  int opened = avformat_open_input(&input, path.c_str(), nullptr, &options);
  // FFmpeg leaves unused options in the dictionary, so it is freed whether or not the open
  // succeeded. A failed open leaves no context to close.
  av_dict_free(&options);
  if (opened < 0) return back;
  if (avformat_find_stream_info(input, nullptr) < 0 || input->nb_streams != 1) {
    avformat_close_input(&input);
    return back;
  }
  back.opened = true;
  AVStream* stream = input->streams[0];
  back.width = stream->codecpar->width;
  back.height = stream->codecpar->height;
  back.timeBase = stream->time_base;
  const char* profile = avcodec_profile_name(stream->codecpar->codec_id, stream->codecpar->profile);
  // The name is null for a profile FFmpeg does not know, and a std::string must not be built from
  // null.
  back.profile = profile ? profile : "";

  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  AVCodecContext* decoder = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(decoder, stream->codecpar);
  avcodec_open2(decoder, codec, nullptr);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  // A packet may yield no picture or several, so this reads until the decoder reports a negative
  // code, either for needing more input or for the end.
  auto drain = [&] {
    while (avcodec_receive_frame(decoder, frame) >= 0) {
      // Chroma planes are taken as half size in both directions, rounded up: a 5x3 picture has 3x2
      // chroma samples.
      int cw = (frame->width + 1) / 2, ch = (frame->height + 1) / 2;
      back.pictures.push_back({planeMean(frame, 0, frame->width, frame->height),
                               planeMean(frame, 1, cw, ch), planeMean(frame, 2, cw, ch)});
      av_frame_unref(frame);
    }
  };
  while (av_read_frame(input, packet) >= 0) {
    back.pts.push_back(packet->pts);
    if (packet->flags & AV_PKT_FLAG_KEY) ++back.keyPackets;
    avcodec_send_packet(decoder, packet);
    av_packet_unref(packet);
    drain();
  }
  // A null packet starts flushing, so pictures the decoder still holds back come out in the last
  // drain.
  avcodec_send_packet(decoder, nullptr);
  drain();
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avformat_close_input(&input);
  return back;
}

// The duration ffprobe reports for the file, or a negative value when it
// cannot tell.
inline double ffprobeDuration(const std::string& path) {
  std::string command =
      "ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  double seconds = -1;
  // Output that is not a number, such as "N/A" or nothing at all, converts no field and gives -1.
  if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = -1;
  pclose(pipe);
  return seconds;
}

// A solid image of one colour, encoded as `format` ("JPEG" or "PNG").
inline EncodedImage makeImageBlob(int width, int height, const char* colour, const char* format,
                                  bool greyscale = false) {
  WandPtr wand = newWand();
  PixelWand* fill = NewPixelWand();
  PixelSetColor(fill, colour);
  MagickNewImage(wand.get(), static_cast<size_t>(width), static_cast<size_t>(height), fill);
  DestroyPixelWand(fill);
  if (greyscale) MagickSetImageType(wand.get(), GrayscaleType);
  MagickSetImageFormat(wand.get(), format);
  size_t size = 0;
  unsigned char* bytes = MagickGetImageBlob(wand.get(), &size);
  EncodedImage blob(bytes, bytes + size);
  // The blob is MagickWand's allocation, so it goes back through its own release call, after the
  // bytes are in the result.
  MagickRelinquishMemory(bytes);
  return blob;
}

// The FFmpeg log level is global to the process, so this silences later calls too.
inline void quietLibraries() {
  startMagickForTests();
  av_log_set_level(AV_LOG_QUIET);
}
