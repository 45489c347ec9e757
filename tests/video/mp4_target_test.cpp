// What an MP4 run does to the file it is to replace, and what the file's
// index says: key frames where the encoder made them, so seeking works.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

extern "C" {
#include <libavutil/frame.h>
}

#include "common/text.h"
#include "support/recording_services.h"
#include "video/mp4_encode.h"
#include "video/mp4_messages.h"
#include "video/mp4_test_support.h"

namespace {

namespace fs = std::filesystem;

// Frames from a list of encoded images, one tick each unless told; can fail
// (a frame that cannot be read) or stop at a chosen frame.
class ListSource : public Mp4FrameSource {
public:
  std::vector<EncodedImage> images;
  double delay = 0.04;
  int failAt = -1;
  int stopAt = -1;
  StopFlag* stop = nullptr;
  int frameCount() const override { return static_cast<int>(images.size()); }
  double frameDelay(int) const override { return delay; }
  const char* progressLabel() const override { return "处理图片"; }
  WandPtr prepareFrame(int index) override {
    if (index == stopAt && stop) stop->store(1);
    if (index == failAt) return nullptr;
    WandPtr wand = newWand();
    const EncodedImage& bytes = images[index];
    if (MagickReadImageBlob(wand.get(), bytes.data(), bytes.size()) == MagickFalse) return nullptr;
    return wand;
  }
};

std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Mp4TargetTest : public testing::Test {
protected:
  Mp4TargetTest() { quietLibraries(); }
  Mp4EncodeRequest request(Mp4FrameSource& source, const std::string& path, int size = 32) {
    Mp4EncodeRequest r;
    r.frames = &source;
    r.width = size;
    r.height = size;
    r.outputPath = path;
    r.stop = &stop;
    return r;
  }
  ListSource frames(int count, int size = 32) {
    ListSource source;
    for (int i = 0; i < count; ++i) {
      // Slowly changing colours: one scene, so the encoder's groups decide.
      std::string colour = format("rgb(%d,%d,128)", 40 + i % 200, 220 - i % 200);
      source.images.push_back(makeImageBlob(size, size, colour.c_str(), "JPEG"));
    }
    return source;
  }
  std::vector<std::string> names(const std::string& folder) {
    std::vector<std::string> list;
    for (const auto& item : fs::directory_iterator(folder)) list.push_back(item.path().filename());
    std::sort(list.begin(), list.end());
    return list;
  }
  TempFolder folder;
  RecordingServices services;
  StopFlag stop{0};
};

// The Y plane of a decoded picture, row by row.
std::string lumaOf(const AVFrame* frame) {
  std::string plane;
  for (int row = 0; row < frame->height; ++row)
    plane.append(reinterpret_cast<const char*>(frame->data[0] + row * frame->linesize[0]),
                 static_cast<size_t>(frame->width));
  return plane;
}

struct Decoded {
  std::vector<bool> indexKey;    // the container's mark of each packet
  std::vector<bool> pictureKey;  // what the decoder says of each picture
  std::vector<std::string> luma;
  std::string seekLuma;  // after a seek to picture `seekTo`
};

Decoded decode(const std::string& path, int seekTo) {
  Decoded out;
  AVFormatContext* input = nullptr;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "fflags", "noparse+nofillin", 0);
  if (avformat_open_input(&input, path.c_str(), nullptr, &options) < 0) return out;
  av_dict_free(&options);
  avformat_find_stream_info(input, nullptr);
  AVStream* stream = input->streams[0];
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  AVCodecContext* decoder = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(decoder, stream->codecpar);
  avcodec_open2(decoder, codec, nullptr);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  std::vector<int64_t> pts;
  auto drain = [&](bool sequential, int64_t wanted) {
    while (avcodec_receive_frame(decoder, frame) >= 0) {
      if (sequential) {
        out.pictureKey.push_back(frame->key_frame != 0);
        out.luma.push_back(lumaOf(frame));
      } else if (frame->best_effort_timestamp == wanted && out.seekLuma.empty()) {
        out.seekLuma = lumaOf(frame);
      }
      av_frame_unref(frame);
    }
  };
  while (av_read_frame(input, packet) >= 0) {
    out.indexKey.push_back((packet->flags & AV_PKT_FLAG_KEY) != 0);
    pts.push_back(packet->pts);
    avcodec_send_packet(decoder, packet);
    av_packet_unref(packet);
    drain(true, 0);
  }
  avcodec_send_packet(decoder, nullptr);
  drain(true, 0);
  // As a player's scrub bar does: to the sync point at or before, then on.
  if (seekTo < static_cast<int>(pts.size())) {
    const int64_t wanted = pts[static_cast<size_t>(seekTo)];
    avcodec_flush_buffers(decoder);
    av_seek_frame(input, 0, wanted, AVSEEK_FLAG_BACKWARD);
    while (out.seekLuma.empty() && av_read_frame(input, packet) >= 0) {
      avcodec_send_packet(decoder, packet);
      av_packet_unref(packet);
      drain(false, wanted);
    }
    if (out.seekLuma.empty()) {
      avcodec_send_packet(decoder, nullptr);
      drain(false, wanted);
    }
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avformat_close_input(&input);
  return out;
}

}  // namespace

TEST_F(Mp4TargetTest, IndexNamesTheEncodersKeyFramesAndASeekDecodesTheRightPicture) {
  ListSource source = frames(300);
  const std::string path = folder / "long.mp4";
  ASSERT_EQ(runMp4Encode(request(source, path)).outcome, JobOutcome::Finished);
  Decoded d = decode(path, 200);
  ASSERT_EQ(d.indexKey.size(), 300u);
  ASSERT_EQ(d.pictureKey.size(), 300u);
  int keys = 0;
  for (size_t i = 0; i < d.indexKey.size(); ++i) {
    EXPECT_EQ(d.indexKey[i], d.pictureKey[i]) << "packet " << i;
    keys += d.indexKey[i];
  }
  // Groups of at most 128 pictures, shorter where the encoder saw a new
  // scene: far fewer sync points than pictures.
  EXPECT_TRUE(d.indexKey[0]);
  EXPECT_GE(keys, 3);
  EXPECT_LT(keys, 30);
  ASSERT_FALSE(d.seekLuma.empty());
  EXPECT_TRUE(d.seekLuma == d.luma[200]);
}

TEST_F(Mp4TargetTest, OutputSizeTooLargeForTheEncoderIsSaidSo) {
  ListSource source = frames(1);
  Mp4EncodeRequest r = request(source, folder / "big.mp4");
  r.width = 20000;
  r.height = 100;
  Mp4EncodeResult result = runMp4Encode(r);
  EXPECT_TRUE(result.failed);
  EXPECT_EQ(result.errorText,
            "error: the video size 20000 x 100 is larger than the H.264 encoder can take (at "
            "most 16384 x 16384)");
  ASSERT_EQ(services.messageTexts().size(), 1u);
  EXPECT_TRUE(names(folder.path()).empty());
}

// Over an existing video: a frame that cannot be made, a stop, or a full
// device ends the run with the old file as it was, byte for byte.
TEST_F(Mp4TargetTest, UnfinishedRunLeavesTheOldTargetIntact) {
  struct Case {
    const char* name;
    int failAt, stopAt;
  };
  for (const Case& c : {Case{"failed", 3, -1}, Case{"stopped", -1, 3}}) {
    const std::string path = folder / "k.mp4";
    ListSource first = frames(4);
    stop = 0;
    ASSERT_EQ(runMp4Encode(request(first, path)).outcome, JobOutcome::Finished);
    const std::string before = bytesOf(path);
    ListSource source = frames(6);
    source.failAt = c.failAt;
    source.stopAt = c.stopAt;
    source.stop = &stop;
    Mp4EncodeResult result = runMp4Encode(request(source, path));
    EXPECT_EQ(result.outcome, JobOutcome::Stopped) << c.name;
    EXPECT_EQ(result.failed, c.failAt >= 0) << c.name;
    EXPECT_TRUE(bytesOf(path) == before) << c.name;
    EXPECT_EQ(names(folder.path()), std::vector<std::string>{"k.mp4"}) << c.name;
  }
}

TEST_F(Mp4TargetTest, FullDeviceLeavesTheOldTargetIntact) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small device needs root";
  const std::string device = folder / "small";
  fs::create_directory(device);
  if (mount("tmpfs", device.c_str(), "tmpfs", 0, "size=96k") != 0)
    GTEST_SKIP() << "cannot mount a small device here";
  struct Unmount {
    std::string at;
    ~Unmount() { umount(at.c_str()); }
  } unmount{device};
  const std::string path = device + "/k.mp4";
  ListSource first = frames(2);
  ASSERT_EQ(runMp4Encode(request(first, path)).outcome, JobOutcome::Finished);
  const std::string before = bytesOf(path);
  // Noise does not compress: far more than the device holds.
  ListSource source;
  for (int i = 0; i < 60; ++i) {
    WandPtr noise = newWand();
    PixelWand* grey = NewPixelWand();
    PixelSetColor(grey, "gray50");
    MagickNewImage(noise.get(), 256, 256, grey);
    DestroyPixelWand(grey);
    MagickAddNoiseImage(noise.get(), UniformNoise);
    MagickSetImageFormat(noise.get(), "JPEG");
    size_t size = 0;
    unsigned char* blob = MagickGetImageBlob(noise.get(), &size);
    source.images.emplace_back(blob, blob + size);
    MagickRelinquishMemory(blob);
  }
  Mp4EncodeResult result = runMp4Encode(request(source, path, 256));
  EXPECT_TRUE(result.failed);
  EXPECT_EQ(result.outcome, JobOutcome::Stopped);
  EXPECT_TRUE(bytesOf(path) == before);
  EXPECT_EQ(names(device), std::vector<std::string>{"k.mp4"});
  EXPECT_NE(result.errorText.find("error: "), std::string::npos) << result.errorText;
}
