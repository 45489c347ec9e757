#include "image/fast_png.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace {
struct CodecFree {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

bool writeAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool failed() {
  errno = EIO;
  return false;
}
}  // namespace

bool writeFastPng(MagickWand* wand, int fd) {
  const int width = static_cast<int>(MagickGetImageWidth(wand));
  const int height = static_cast<int>(MagickGetImageHeight(wand));
  const bool alpha = MagickGetImageAlphaChannel(wand) == MagickTrue;
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
  if (!codec || width <= 0 || height <= 0) return failed();
  std::unique_ptr<AVCodecContext, CodecFree> context(avcodec_alloc_context3(codec));
  std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
  std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  if (!context || !frame || !packet) return failed();
  context->width = width;
  context->height = height;
  context->pix_fmt = alpha ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24;
  context->time_base = AVRational{1, 25};
  // zlib's fastest level and no prediction filter.
  context->compression_level = 1;
  av_opt_set(context->priv_data, "pred", "none", 0);
  if (avcodec_open2(context.get(), codec, nullptr) < 0) return failed();
  frame->format = context->pix_fmt;
  frame->width = width;
  frame->height = height;
  // Rows without padding, so the whole picture comes out in one export.
  if (av_frame_get_buffer(frame.get(), 1) < 0) return failed();
  const char* channels = alpha ? "RGBA" : "RGB";
  const int rowBytes = width * (alpha ? 4 : 3);
  if (frame->linesize[0] == rowBytes) {
    if (MagickExportImagePixels(wand, 0, 0, static_cast<size_t>(width), static_cast<size_t>(height),
                                channels, CharPixel, frame->data[0]) == MagickFalse)
      return failed();
  } else {
    for (int y = 0; y < height; ++y)
      if (MagickExportImagePixels(wand, 0, y, static_cast<size_t>(width), 1, channels, CharPixel,
                                  frame->data[0] + static_cast<size_t>(y) * frame->linesize[0]) == MagickFalse)
        return failed();
  }
  if (avcodec_send_frame(context.get(), frame.get()) < 0 || avcodec_send_frame(context.get(), nullptr) < 0)
    return failed();
  bool any = false;
  while (avcodec_receive_packet(context.get(), packet.get()) == 0) {
    any = true;
    const bool ok = writeAll(fd, packet->data, static_cast<size_t>(packet->size));
    av_packet_unref(packet.get());
    if (!ok) return false;
  }
  return any || failed();
}
