#include "video/mp4_encode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <algorithm>
#include <iterator>
#include <ostream>

#include "common/text.h"
#include "support/recording_services.h"
#include "support/thread_cap.h"
#include "video/mp4_messages.h"
#include "video/mp4_test_support.h"

namespace {

// Frames with a delay each, so that one run can mix display times.
class TestSource : public Mp4FrameSource {
public:
  struct Frame {
    EncodedImage image;
    double delay;
  };
  std::vector<Frame> frames;
  // Set the stop flag while frame `stopAt` is being made.
  int stopAt = -1;
  StopFlag* stop = nullptr;

  int frameCount() const override { return static_cast<int>(frames.size()); }
  double frameDelay(int index) const override { return frames[index].delay; }
  const char* progressLabel() const override { return "处理图片"; }
  WandPtr prepareFrame(int index) override {
    if (index == stopAt && stop) stop->store(1);
    WandPtr wand = newWand();
    const EncodedImage& bytes = frames[index].image;
    if (MagickReadImageBlob(wand.get(), bytes.data(), bytes.size()) == MagickFalse) return nullptr;
    return wand;
  }
};

class RecordingSink : public ProgressSink {
public:
  void setRange(int total) override { range = total; }
  void setText(const std::string& text) override { texts.push_back(text); }
  void setPosition(int position) override { positions.push_back(position); }
  void complete(JobOutcome outcome) override { outcomes.push_back(outcome); }
  int range = -1;
  std::vector<std::string> texts;
  std::vector<int> positions;
  std::vector<JobOutcome> outcomes;
};

class Mp4EncodeTest : public testing::Test {
protected:
  Mp4EncodeTest() { quietLibraries(); }

  Mp4EncodeRequest request(Mp4FrameSource& source, int width, int height,
                           const std::string& name = "out.mp4") {
    Mp4EncodeRequest r;
    r.frames = &source;
    r.width = width;
    r.height = height;
    r.outputPath = folder / name;
    r.stop = &stop;
    r.progress = &sink;
    return r;
  }

  TempFolder folder;
  RecordingServices services;
  StopFlag stop{0};
  RecordingSink sink;
};

TEST_F(Mp4EncodeTest, WritesOnePacketPerTickOnlyTheEncodersKeyFrameMarked) {
  const double tenth = 0.1f, fifth = 0.2f;
  TestSource source;
  EncodedImage red = makeImageBlob(64, 48, "#ff0000", "JPEG");
  for (double delay : {tenth, tenth, tenth, tenth, 0.03, fifth}) source.frames.push_back({red, delay});
  Mp4EncodeRequest r = request(source, 64, 48);

  Mp4EncodeResult result = runMp4Encode(r);

  EXPECT_EQ(result.outcome, JobOutcome::Finished);
  EXPECT_FALSE(result.failed);
  const int ticks = 3 + 2 + 3 + 2 + 1 + 5;
  EXPECT_EQ(result.packetsWritten, ticks);
  Mp4ReadBack back = readMp4(r.outputPath);
  ASSERT_TRUE(back.opened);
  EXPECT_EQ(back.packets(), ticks);
  EXPECT_EQ(back.keyPackets, 1);  // one group of pictures: its first
  EXPECT_EQ(static_cast<int>(back.pictures.size()), ticks);
  // One tick apart in the muxer's time base.
  EXPECT_EQ(back.timeBase.num, 1);
  EXPECT_EQ(back.timeBase.den, 12800);
  for (int i = 0; i < back.packets(); ++i) EXPECT_EQ(back.pts[i], i * 512) << i;
  EXPECT_NEAR(ffprobeDuration(r.outputPath), ticks / 25.0, 1e-3);
  EXPECT_TRUE(services.messages().empty());
}

// Frames shorter than a tick play at their length: 25 frames of 0.03 s are
// 0.75 s, not 25 whole ticks (1 s); each still shows at least once until
// what it owes adds up to a tick.
TEST_F(Mp4EncodeTest, ShortFramesPlayAtTheirLength) {
  TestSource source;
  const char* colours[] = {"#ff0000", "#00ff00", "#0000ff"};
  for (int i = 0; i < 25; ++i)
    source.frames.push_back({makeImageBlob(64, 48, colours[i % 3], "JPEG"), 0.03f});
  Mp4EncodeRequest r = request(source, 64, 48);
  Mp4EncodeResult result = runMp4Encode(r);
  ASSERT_FALSE(result.failed) << result.errorText;
  EXPECT_EQ(result.packetsWritten, 19);  // three of every four frames, and the 25th
  EXPECT_NEAR(ffprobeDuration(r.outputPath), 25 * 0.03, 1.0 / 25);
}

TEST_F(Mp4EncodeTest, ReportsEachFrameAndCompletesOnce) {
  TestSource source;
  EncodedImage blue = makeImageBlob(32, 32, "#0000ff", "JPEG");
  for (int i = 0; i < 3; ++i) source.frames.push_back({blue, 0.04});
  runMp4Encode(request(source, 32, 32));

  EXPECT_EQ(sink.range, 3);
  EXPECT_EQ(sink.texts, (std::vector<std::string>{"处理图片: 1 / 3", "处理图片: 2 / 3",
                                                  "处理图片: 3 / 3"}));
  EXPECT_EQ(sink.positions, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(sink.outcomes, std::vector<JobOutcome>{JobOutcome::Finished});
}

struct ProfileCase {
  int profile;
  const char* name;
};
void PrintTo(const ProfileCase& c, std::ostream* out) { *out << c.profile << " " << c.name; }

class Mp4ProfileTest : public Mp4EncodeTest, public testing::WithParamInterface<ProfileCase> {};

TEST_P(Mp4ProfileTest, OddSizeIsRoundedUpAndProfileIsKept) {
  TestSource source;
  source.frames.push_back({makeImageBlob(401, 301, "#20a040", "JPEG"), 0.2});
  Mp4EncodeRequest r = request(source, 401, 301);
  r.profile = GetParam().profile;
  ASSERT_EQ(runMp4Encode(r).outcome, JobOutcome::Finished);

  Mp4ReadBack back = readMp4(r.outputPath);
  ASSERT_TRUE(back.opened);
  EXPECT_EQ(back.width, 402);
  EXPECT_EQ(back.height, 302);
  EXPECT_EQ(back.profile, GetParam().name);
  EXPECT_EQ(back.packets(), 5);
}

// x264's baseline is the constrained form.
INSTANTIATE_TEST_SUITE_P(Profiles, Mp4ProfileTest,
                         testing::Values(ProfileCase{0, "Constrained Baseline"},
                                         ProfileCase{1, "Main"}, ProfileCase{2, "High"},
                                         ProfileCase{7, "High"}));

TEST_F(Mp4EncodeTest, GreyscaleFrameThenColourFrame) {
  TestSource source;
  source.frames.push_back({makeImageBlob(64, 64, "#808080", "JPEG", true), 0.04});
  source.frames.push_back({makeImageBlob(64, 64, "#ff0000", "JPEG"), 0.04});
  Mp4EncodeRequest r = request(source, 64, 64);
  Mp4EncodeResult result = runMp4Encode(r);
  ASSERT_EQ(result.outcome, JobOutcome::Finished);
  EXPECT_EQ(result.scalers.grey, 1);
  EXPECT_EQ(result.scalers.colour, 1);
  EXPECT_EQ(result.scalers.other, 0);

  Mp4ReadBack back = readMp4(r.outputPath);
  ASSERT_EQ(back.pictures.size(), 2u);
  // Grey: neutral chroma, mid luma. Red: strong Cr, weak Cb.
  EXPECT_NEAR(back.pictures[0].y, 128, 12);
  EXPECT_NEAR(back.pictures[0].u, 128, 3);
  EXPECT_NEAR(back.pictures[0].v, 128, 3);
  EXPECT_GT(back.pictures[1].v, 200);
  EXPECT_LT(back.pictures[1].u, 110);
}

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Everything in the test's folder.
std::vector<std::string> folderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(folder))
    names.push_back(item.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(Mp4EncodeTest, StoppedRunLeavesNoFile) {
  TestSource source;
  EncodedImage green = makeImageBlob(32, 32, "#00ff00", "JPEG");
  for (int i = 0; i < 4; ++i) source.frames.push_back({green, 0.2});
  source.stopAt = 1;  // the stop arrives while frame 2 is rendered
  source.stop = &stop;
  Mp4EncodeRequest r = request(source, 32, 32);

  // One thread: frame 2 is rendered only once frame 1 is in the file.
  ThreadCap oneThread(1);
  Mp4EncodeResult result = runMp4Encode(r);

  EXPECT_EQ(result.outcome, JobOutcome::Stopped);
  EXPECT_FALSE(result.failed);
  EXPECT_EQ(result.packetsWritten, 5);  // frame 1 only: no repeats of frame 2
  EXPECT_EQ(sink.texts.size(), 2u);
  EXPECT_EQ(sink.outcomes, std::vector<JobOutcome>{JobOutcome::Stopped});
  // A video without its index cannot be played: nothing is left.
  EXPECT_TRUE(folderNames(folder.path()).empty());
  EXPECT_TRUE(services.messages().empty());
}

// On several threads frame 2 may be rendered before frame 1 is encoded; the
// stop still ends the run at the next frame, without a trailer or a message.
TEST_F(Mp4EncodeTest, StopWhileFramesAreRenderedAheadEndsAtTheNextFrame) {
  TestSource source;
  EncodedImage green = makeImageBlob(32, 32, "#00ff00", "JPEG");
  for (int i = 0; i < 40; ++i) source.frames.push_back({green, 0.2});
  source.stopAt = 20;
  source.stop = &stop;
  Mp4EncodeRequest r = request(source, 32, 32);
  ThreadCap fourThreads(4);
  Mp4EncodeResult result = runMp4Encode(r);
  EXPECT_EQ(result.outcome, JobOutcome::Stopped);
  EXPECT_FALSE(result.failed);
  EXPECT_LE(result.packetsWritten, 20 * 5);
  EXPECT_LE(sink.texts.size(), 21u);
  EXPECT_EQ(fileBytes(r.outputPath).find("moov"), std::string::npos);
  EXPECT_TRUE(services.messages().empty());
}

struct StopCase {
  const char* name;
  int stopAfterPacket;  // the stop arrives right after this packet is written
  int framesReported;
};
void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

class Mp4StopTest : public Mp4EncodeTest, public testing::WithParamInterface<StopCase> {};

// Frames of 5, 25 and 5 ticks: a stop during the long frame's repeats ends
// them at once; a stop after the very last packet still writes no trailer.
TEST_P(Mp4StopTest, StopBetweenRepeatsWritesNoMoreAndNoTrailer) {
  TestSource source;
  EncodedImage green = makeImageBlob(32, 32, "#00ff00", "JPEG");
  for (double delay : {0.2, 1.0, 0.2}) source.frames.push_back({green, delay});
  Mp4EncodeRequest r = request(source, 32, 32);
  const int stopAfter = GetParam().stopAfterPacket;
  r.packetWritten = [&](int written) {
    if (written == stopAfter) stop = 1;
  };

  Mp4EncodeResult result = runMp4Encode(r);

  EXPECT_EQ(result.outcome, JobOutcome::Stopped);
  EXPECT_FALSE(result.failed);
  EXPECT_EQ(result.packetsWritten, stopAfter);
  EXPECT_EQ(static_cast<int>(sink.texts.size()), GetParam().framesReported);
  EXPECT_EQ(sink.outcomes, std::vector<JobOutcome>{JobOutcome::Stopped});
  EXPECT_TRUE(folderNames(folder.path()).empty());
  EXPECT_TRUE(services.messages().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Points, Mp4StopTest,
    testing::Values(StopCase{"FirstRepeatOfLongFrame", 6, 2},
                    StopCase{"MiddleOfLongFrame", 17, 2},
                    StopCase{"LastRepeatOfLongFrame", 30, 2},
                    StopCase{"AfterTheLastPacket", 35, 3}),
    [](const testing::TestParamInfo<StopCase>& info) { return info.param.name; });

// The caller resets the flag: a stop pressed just before the worker started
// is not lost.
TEST_F(Mp4EncodeTest, StopSetBeforeTheRunStartsEndsItAsStopped) {
  TestSource source;
  source.frames.push_back({makeImageBlob(16, 16, "white", "JPEG"), 0.2});
  stop = 1;
  Mp4EncodeResult result = runMp4Encode(request(source, 16, 16));
  EXPECT_EQ(result.outcome, JobOutcome::Stopped);
  EXPECT_FALSE(result.failed);
  EXPECT_EQ(result.packetsWritten, 0);
  EXPECT_EQ(stop.load(), 1);
  EXPECT_EQ(sink.outcomes, std::vector<JobOutcome>{JobOutcome::Stopped});
  EXPECT_TRUE(folderNames(folder.path()).empty());
}

TEST_F(Mp4EncodeTest, NoFramesIsAFailureWithAMessage) {
  // A video without a picture plays nothing: it is not reported as written.
  TestSource source;
  Mp4EncodeRequest r = request(source, 16, 16);
  Mp4EncodeResult result = runMp4Encode(r);
  EXPECT_EQ(result.outcome, JobOutcome::Stopped);
  EXPECT_TRUE(result.failed);
  EXPECT_EQ(result.packetsWritten, 0);
  ASSERT_EQ(services.messages().size(), 1u);
  EXPECT_EQ(services.messages()[0].text, mp4_errors::NoFrames);
  EXPECT_EQ(services.messages()[0].title, "错误");
}

TEST_F(Mp4EncodeTest, EncodedImagesShareOneDisplayTime) {
  // A recording: JPEG and PNG frames in memory at an odd capture size.
  std::vector<EncodedImage> images = {
      makeImageBlob(321, 241, "#ff0000", "JPEG"), makeImageBlob(321, 241, "#00ff00", "PNG"),
      makeImageBlob(321, 241, "#0000ff", "JPEG"), makeImageBlob(321, 241, "#ffff00", "PNG"),
      makeImageBlob(321, 241, "#808080", "PNG", true)};
  EncodedImageSource source(images, recordingFrameDelay(10), 0);
  Mp4EncodeRequest r = request(source, 321, 241);

  Mp4EncodeResult result = runMp4Encode(r);

  ASSERT_EQ(result.outcome, JobOutcome::Finished);
  // PNG frames are written as JPEG at quality 91, still at 4:2:0.
  EXPECT_EQ(result.scalers.colour, 4);
  EXPECT_EQ(result.scalers.grey, 1);
  EXPECT_EQ(result.scalers.other, 0);
  Mp4ReadBack back = readMp4(r.outputPath);
  ASSERT_TRUE(back.opened);
  EXPECT_EQ(back.packets(), 3 + 3 + 2 + 3 + 2);
  EXPECT_EQ(back.width, 322);
  EXPECT_EQ(back.height, 242);
  EXPECT_EQ(sink.texts.front(), "处理帧: 1 / 5");
  // The PNG frames are coloured too: green then yellow.
  EXPECT_LT(back.pictures[3].v, 110);
  EXPECT_LT(back.pictures[9].u, 90);
}

TEST_F(Mp4EncodeTest, EncodedImagesAreReducedToTheColourCount) {
  std::vector<EncodedImage> images = {makeImageBlob(32, 32, "#ff0000", "PNG")};
  EncodedImageSource source(images, 0.2, 2);
  Mp4EncodeRequest r = request(source, 32, 32);
  EXPECT_EQ(runMp4Encode(r).packetsWritten, 5);
}

struct FailureCase {
  const char* name;
  const char* encoderName;
  const char* output;  // a name in the test's folder, or an absolute path
  const char* message;  // "%s": the output path
};
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class Mp4FailureTest : public Mp4EncodeTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(Mp4FailureTest, ShowsMessageAndEndsAsStopped) {
  TestSource source;
  EncodedImage image = makeImageBlob(32, 32, "#ff00ff", "JPEG");
  source.frames.push_back({image, 0.2});
  Mp4EncodeRequest r = request(source, 32, 32, GetParam().output);
  if (GetParam().output[0] == '/') r.outputPath = GetParam().output;
  r.encoderName = GetParam().encoderName;

  Mp4EncodeResult result = runMp4Encode(r);

  EXPECT_TRUE(result.failed);
  EXPECT_EQ(result.outcome, JobOutcome::Stopped);
  const std::string message = format(GetParam().message, r.outputPath.c_str());
  EXPECT_EQ(result.errorText, message);
  ASSERT_EQ(services.messages().size(), 1u);
  EXPECT_EQ(services.messages()[0].text, message);
  EXPECT_EQ(services.messages()[0].title, "错误");
  EXPECT_EQ(services.messages()[0].icon, MessageIcon::Error);
  EXPECT_EQ(sink.outcomes, std::vector<JobOutcome>{JobOutcome::Stopped});
  EXPECT_EQ(source.frames.size(), 1u);

  // The process goes on: the next run works.
  Mp4EncodeRequest again = request(source, 32, 32, "again.mp4");
  EXPECT_EQ(runMp4Encode(again).outcome, JobOutcome::Finished);
  EXPECT_EQ(readMp4(again.outputPath).packets(), 5);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, Mp4FailureTest,
    testing::Values(
        FailureCase{"UnwritableOutput", "", "missing/out.mp4",
                    "error: avio_open() %s: No such file or directory"},
        // A device is never replaced by a file.
        FailureCase{"DeviceTarget", "", "/dev/full", "error: avio_open() %s: 是设备，不能作为输出文件"},
        // libx264rgb refuses the YUV420P pictures the run gives it.
        FailureCase{"EncoderDoesNotOpen", "libx264rgb", "out.mp4", "error: avcodec_open2(codec_h264)"},
        FailureCase{"NoEncoder", "no-such-encoder", "out.mp4",
                    "error: avcodec_find_encoder(AV_CODEC_ID_H264)"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST_F(Mp4EncodeTest, UnreadableImageShowsLibraryErrorAndStops) {
  std::vector<EncodedImage> images = {makeImageBlob(16, 16, "red", "JPEG"), EncodedImage{1, 2, 3}};
  EncodedImageSource source(images, 0.2, 0);
  Mp4EncodeResult result = runMp4Encode(request(source, 16, 16));
  EXPECT_TRUE(result.failed);
  EXPECT_EQ(result.outcome, JobOutcome::Stopped);
  EXPECT_EQ(result.packetsWritten, 5);
  ASSERT_EQ(services.messages().size(), 1u);
  EXPECT_EQ(services.messages()[0].text.rfind("错误：", 0), 0u);
  EXPECT_EQ(sink.outcomes, std::vector<JobOutcome>{JobOutcome::Stopped});
}

}  // namespace

namespace {

// The read-back sees the container's marks: a file made by the ffmpeg tool
// has key frames only where the encoder put them.
TEST(Mp4ReadBackTest, SeesOrdinaryKeyFrameMarks) {
  quietLibraries();
  TempFolder folder;
  std::string path = folder / "plain.mp4";
  std::string command = "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=25 -t 1 "
                        "-c:v libx264 -g 128 '" + path + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  Mp4ReadBack back = readMp4(path);
  ASSERT_EQ(back.packets(), 25);
  EXPECT_EQ(back.keyPackets, 1);
}

// Frames are decoded again side by side, each thread with a decoder of its
// own; the file must be the one a single thread writes, frame for frame and
// tick for tick, with greyscale and other-size pictures among the colour ones.
TEST_F(Mp4EncodeTest, PoolWritesTheSameFileAsOneThread) {
  TestSource source;
  const char* colours[] = {"#ff0000", "#00a0ff", "#20c040", "#f0f0f0"};
  for (int i = 0; i < 24; ++i) {
    EncodedImage image = i % 7 == 3   ? makeImageBlob(48, 48, "#808080", "JPEG", true)
                         : i % 5 == 4 ? makeImageBlob(30, 52, colours[i % 4], "JPEG")
                                      : makeImageBlob(48, 48, colours[i % 4], "JPEG");
    source.frames.push_back({std::move(image), 0.04 * (1 + i % 3)});
  }
  std::string written[2];
  ScalerUse use[2];
  const int threads[2] = {1, 8};
  for (int k = 0; k < 2; ++k) {
    ThreadCap cap(threads[k]);
    Mp4EncodeRequest r = request(source, 48, 48, "out" + std::to_string(threads[k]) + ".mp4");
    Mp4EncodeResult result = runMp4Encode(r);
    ASSERT_EQ(result.outcome, JobOutcome::Finished) << threads[k];
    written[k] = fileBytes(r.outputPath);
    use[k] = result.scalers;
  }
  EXPECT_FALSE(written[0].empty());
  EXPECT_TRUE(written[0] == written[1]);
  EXPECT_EQ(use[1].colour, use[0].colour);
  EXPECT_EQ(use[1].grey, use[0].grey);
  EXPECT_EQ(use[1].other, use[0].other);
  EXPECT_EQ(use[0].colour + use[0].grey + use[0].other, 24);
  EXPECT_GT(use[0].grey, 0);
  EXPECT_GT(use[0].other, 0);
}

TEST_F(Mp4EncodeTest, FrameOfAnotherSizeIsScaledToTheVideo) {
  std::vector<EncodedImage> images = {makeImageBlob(50, 30, "#ff0000", "JPEG"),
                                      makeImageBlob(33, 77, "#808080", "PNG", true)};
  EncodedImageSource source(images, 0.04, 0);
  Mp4EncodeRequest r = request(source, 40, 40);
  Mp4EncodeResult result = runMp4Encode(r);
  ASSERT_EQ(result.outcome, JobOutcome::Finished);
  EXPECT_EQ(result.scalers.other, 2);
  Mp4ReadBack back = readMp4(r.outputPath);
  EXPECT_EQ(back.width, 40);
  ASSERT_EQ(back.pictures.size(), 2u);
  EXPECT_GT(back.pictures[0].v, 200);
  EXPECT_NEAR(back.pictures[1].u, 128, 3);
}

}  // namespace

namespace {

// The quality level caps the quantiser: a noisy picture needs more bytes at
// level 1 (qmax 18) than at 4 (qmax 35); a stored level outside 1..4 encodes
// as level 2.
TEST_F(Mp4EncodeTest, QualityLevelDecidesTheLargestQuantiser) {
  TempFolder images;
  const std::string noise = images / "noise.png";
  ASSERT_TRUE(runConvert("-size 320x240 xc: +noise Random '" + noise + "'"));
  WandPtr wand = newWand();
  ASSERT_EQ(MagickReadImage(wand.get(), noise.c_str()), MagickTrue);
  MagickSetImageFormat(wand.get(), "PNG");
  size_t size = 0;
  unsigned char* bytes = MagickGetImageBlob(wand.get(), &size);
  std::vector<EncodedImage> frames = {EncodedImage(bytes, bytes + size)};
  MagickRelinquishMemory(bytes);
  EncodedImageSource source(frames, 1.0, 0);

  auto fileSizeAt = [&](int quality) {
    Mp4EncodeRequest r = request(source, 320, 240, "q" + std::to_string(quality) + ".mp4");
    r.quality = quality;
    EXPECT_EQ(runMp4Encode(r).outcome, JobOutcome::Finished);
    return std::filesystem::file_size(r.outputPath);
  };
  const auto best = fileSizeAt(1), usual = fileSizeAt(2), low = fileSizeAt(4);
  EXPECT_GT(best, usual);
  EXPECT_GT(usual, low);
  EXPECT_EQ(fileSizeAt(7), usual);
  EXPECT_EQ(fileSizeAt(0), usual);
}

}  // namespace

namespace {

// x264 writes the settings it used into the stream; they show the table of
// encoder settings, the preset ("slow": 5 references, subpixel level 8,
// trellis 2) and the tune ("zerolatency": no lookahead, so no macroblock
// tree, and no B-frames).
TEST_F(Mp4EncodeTest, EncoderRunsWithTheTableSettings) {
  TestSource source;
  source.frames.push_back({makeImageBlob(48, 32, "#336699", "JPEG"), 0.04});
  for (auto [quality, qmax] : {std::pair{1, "18"}, {3, "28"}, {4, "35"}}) {
    Mp4EncodeRequest r = request(source, 48, 32, "settings" + std::to_string(quality) + ".mp4");
    r.quality = quality;
    ASSERT_EQ(runMp4Encode(r).outcome, JobOutcome::Finished);
    const std::string bytes = fileBytes(r.outputPath);
    for (std::string option : {"ref=5", "subme=8", "trellis=2", "mbtree=0", "bframes=0",
                               "keyint=128", "rc=abr", "bitrate=256", "qcomp=0.60", "qpmin=10",
                               "qpstep=4"})
      EXPECT_NE(bytes.find(" " + option + " "), std::string::npos) << option;
    EXPECT_NE(bytes.find(std::string(" qpmax=") + qmax + " "), std::string::npos) << quality;
  }
}

}  // namespace
