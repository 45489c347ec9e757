// The capture engine against a real X server: a window that changes colour
// on a timer is recorded, and the recording is saved as GIF and MP4.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "common/text.h"
#include "recorder/capture_engine.h"
#include "recorder/frame_encoding.h"
#include "recorder/recording_save.h"
#include "recorder/screen_grabber.h"
#include "recorder/colour_window.h"
#include "support/recording_services.h"
#include "video/mp4_encode.h"
#include "video/mp4_test_support.h"

namespace {

const std::vector<uint32_t> Cycle = {0xff0000, 0x00ff00, 0x0000ff, 0xffff00};

// The colour at (x, y) of an encoded frame, as 0xRRGGBB.
uint32_t colourAt(const EncodedImage& bytes, int x, int y, int* width = nullptr,
                  int* height = nullptr) {
  WandPtr wand = newWand();
  if (bytes.empty() || MagickReadImageBlob(wand.get(), bytes.data(), bytes.size()) == MagickFalse)
    return 0xdeadbeef;
  if (width) *width = static_cast<int>(MagickGetImageWidth(wand.get()));
  if (height) *height = static_cast<int>(MagickGetImageHeight(wand.get()));
  unsigned char rgb[3] = {};
  MagickExportImagePixels(wand.get(), x, y, 1, 1, "RGB", CharPixel, rgb);
  return (uint32_t{rgb[0]} << 16) | (uint32_t{rgb[1]} << 8) | rgb[2];
}

// The entry of `Cycle` a decoded colour is (JPEG is close, not exact).
int cycleIndex(uint32_t colour) {
  for (size_t i = 0; i < Cycle.size(); ++i) {
    int distance = 0;
    for (int shift : {0, 8, 16})
      distance += std::abs(static_cast<int>((colour >> shift) & 0xff) -
                           static_cast<int>((Cycle[i] >> shift) & 0xff));
    if (distance < 60) return static_cast<int>(i);
  }
  return -1;
}

class CaptureTest : public testing::Test {
protected:
  void SetUp() override {
    if (!haveXServer()) GTEST_SKIP() << "needs an X server (the test command runs one)";
    quietLibraries();
  }

  // Records `area` at `rate` for about `ms` milliseconds.
  // `stopAfter` > 0: the stop is asked for as that many frames are held.
  // `heldMs`, when given, receives how long the recording really ran: on a
  // busy machine the stop may come later than asked.
  Recording record(const GrabArea& area, int rate, int ms, const RecordingOptions& options,
                   std::vector<std::string>* labels = nullptr, int stopAfter = 0,
                   int* heldMs = nullptr) {
    Recording recording;
    RecorderState state{0};
    std::mutex mutex;
    bool ended = false;
    CaptureJob job;
    job.recording = &recording;
    job.state = &state;
    job.area = area;
    job.framesPerSecond = rate;
    job.options = options;
    job.showElapsed = [&](const std::string& text) {
      std::lock_guard lock(mutex);
      if (labels) labels->push_back(text);
    };
    job.ended = [&] {
      std::lock_guard lock(mutex);
      ended = true;
    };
    if (stopAfter > 0)
      job.frameCaptured = [&state, stopAfter](int frames) {
        if (frames == stopAfter) state = Recording_Stopping;
      };
    std::thread thread;
    const auto began = std::chrono::steady_clock::now();
    EXPECT_TRUE(startCapture(job, thread));
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    state = Recording_Stopping;
    if (heldMs)
      *heldMs = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - began)
                                     .count());
    thread.join();
    EXPECT_TRUE(ended);
    return recording;
  }

  RecordingServices services;
};

TEST_F(CaptureTest, GrabsTheScreenWithSharedMemoryAndBlackOffTheScreen) {
  ColourWindow window(40, 40, 100, 60, {0x3366cc}, 100000);
  ASSERT_TRUE(window.ok());
  ScreenGrabber grabber;
  ASSERT_TRUE(grabber.ok());
  EXPECT_TRUE(grabber.usesSharedMemory());
  ScreenImage image;
  ASSERT_TRUE(grabber.grabFrame({40, 40, 100, 60}, false, image));
  ASSERT_EQ(image.width, 100);
  ASSERT_EQ(image.height, 60);
  for (int i : {0, 99, 59 * 100, 59 * 100 + 99}) {
    EXPECT_EQ(image.pixels[i * 4 + 0], 0xcc);  // blue, green, red
    EXPECT_EQ(image.pixels[i * 4 + 1], 0x66);
    EXPECT_EQ(image.pixels[i * 4 + 2], 0x33);
  }
  // An area that begins above and left of the screen: that part is black.
  ASSERT_TRUE(grabber.grabFrame({-20, -20, 80, 80}, false, image));
  EXPECT_EQ(image.pixels[0], 0);
  const size_t inside = (static_cast<size_t>(70) * 80 + 70) * 4;  // screen (50, 50)
  EXPECT_EQ(image.pixels[inside + 2], 0x33);
}

// 10 frames a second for 2 seconds: about 20 frames of the area's size, in
// the order the colours were shown.
TEST_F(CaptureTest, RecordsAMovingPictureAtItsRate) {
  ColourWindow window(100, 100, 320, 240, Cycle, 250);
  ASSERT_TRUE(window.ok());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::vector<std::string> labels;
  int heldMs = 0;
  Recording recording = record({100, 100, 320, 240}, 10, 2000, RecordingOptions{}, &labels, 0, &heldMs);

  // 19 to 21 for 2 s; more only when the stop came late.
  EXPECT_GE(recording.frames.size(), 19u);
  EXPECT_LE(recording.frames.size(), static_cast<size_t>(std::max(21, heldMs / 100 + 1))) << heldMs;
  EXPECT_EQ(recording.width, 320);
  EXPECT_EQ(recording.height, 240);
  EXPECT_EQ(recording.framesPerSecond, 10);
  std::set<int> seen;
  int previous = -1;
  for (const EncodedImage& frame : recording.frames) {
    int width = 0, height = 0;
    const int index = cycleIndex(colourAt(frame, 160, 120, &width, &height));
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    ASSERT_GE(index, 0);
    // Each frame shows the colour of the one before or the next in the cycle.
    if (previous >= 0) {
      EXPECT_TRUE(index == previous || index == (previous + 1) % 4) << previous << " " << index;
    }
    previous = index;
    seen.insert(index);
  }
  EXPECT_EQ(seen.size(), 4u);
  // The label counts whole seconds as each tenth frame comes in.
  std::vector<std::string> counted;
  for (size_t seconds = 1; seconds <= recording.frames.size() / 10; ++seconds)
    counted.push_back(format("%d秒", static_cast<int>(seconds)));
  ASSERT_GE(labels.size(), 1u);
  ASSERT_EQ(labels.size(), counted.size());
  EXPECT_TRUE(std::equal(labels.begin(), labels.end(), counted.begin()));
  // JPEG by default.
  ASSERT_FALSE(recording.frames.empty());
  EXPECT_EQ(recording.frames[0][0], 0xff);
  EXPECT_EQ(recording.frames[0][1], 0xd8);
}

TEST_F(CaptureTest, PngFormatGivesPngFrames) {
  ColourWindow window(100, 100, 160, 120, {0x808080}, 100000);
  RecordingOptions options;
  options.recordFileFormat = 1;
  Recording recording = record({100, 100, 160, 120}, 10, 300, options);
  ASSERT_FALSE(recording.frames.empty());
  EXPECT_EQ(recording.frames[0][1], 'P');
  EXPECT_EQ(colourAt(recording.frames[0], 10, 10), 0x808080u);
}

// The pointer shows in the frames when the option is on, not when it is off.
TEST_F(CaptureTest, PointerIsDrawnOnlyWhenAskedFor) {
  ColourWindow window(200, 200, 200, 200, {0x00ff00}, 100000);
  ASSERT_TRUE(window.ok());
  warpPointer(300, 300);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ScreenGrabber grabber;
  PointerImage pointer;
  ASSERT_TRUE(grabber.pointerImage(pointer));
  EXPECT_EQ(pointer.x, 300);
  EXPECT_EQ(pointer.y, 300);

  auto pixelsOffGreen = [](const EncodedImage& frame) {
    WandPtr wand = newWand();
    MagickReadImageBlob(wand.get(), frame.data(), frame.size());
    std::vector<unsigned char> rgb(200 * 200 * 3);
    MagickExportImagePixels(wand.get(), 0, 0, 200, 200, "RGB", CharPixel, rgb.data());
    int off = 0;
    for (size_t i = 0; i < rgb.size(); i += 3)
      if (rgb[i] > 80 || rgb[i + 1] < 170 || rgb[i + 2] > 80) ++off;
    return off;
  };
  RecordingOptions options;
  options.recordFileFormat = 1;  // PNG, so that only the pointer differs
  options.recordMousePointer = 0;
  Recording without = record({200, 200, 200, 200}, 10, 250, options);
  options.recordMousePointer = 1;
  Recording with = record({200, 200, 200, 200}, 10, 250, options);
  ASSERT_FALSE(without.frames.empty());
  ASSERT_FALSE(with.frames.empty());
  EXPECT_EQ(pixelsOffGreen(without.frames[0]), 0);
  EXPECT_GT(pixelsOffGreen(with.frames[0]), 10);

  // A pointer outside the area is not drawn.
  warpPointer(20, 20);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Recording outside = record({200, 200, 200, 200}, 10, 250, options);
  ASSERT_FALSE(outside.frames.empty());
  EXPECT_EQ(pixelsOffGreen(outside.frames[0]), 0);
}

// Stopping during the first frame's wait gives a recording of one frame.
TEST_F(CaptureTest, StoppingAfterTheFirstFrameKeepsOneFrame) {
  Recording recording = record({0, 0, 64, 64}, 10, 500, RecordingOptions{}, nullptr, 1);
  EXPECT_EQ(recording.frames.size(), 1u);
}

// A new recording releases the frames of the one before.
TEST_F(CaptureTest, NewRecordingReplacesTheFrames) {
  Recording recording;
  recording.frames.assign(50, EncodedImage{1, 2, 3});
  RecorderState state{0};
  CaptureJob job;
  job.recording = &recording;
  job.state = &state;
  job.area = {0, 0, 32, 32};
  job.framesPerSecond = 10;
  job.frameCaptured = [&state](int) { state = Recording_Stopping; };
  std::thread thread;
  ASSERT_TRUE(startCapture(job, thread));
  thread.join();
  ASSERT_EQ(recording.frames.size(), 1u);
  EXPECT_EQ(recording.frames[0][0], 0xff);
}

// The recording of a moving picture saved both ways: about 20 frames at the
// area's size, 10 hundredths each in the GIF, 0.1 s each in the MP4.
TEST_F(CaptureTest, RecordingSavedAsGifAndMp4) {
  ColourWindow window(100, 100, 240, 160, Cycle, 200);
  ASSERT_TRUE(window.ok());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  int heldMs = 0;
  Recording recording = record({100, 100, 240, 160}, 10, 2000, RecordingOptions{}, nullptr, 0, &heldMs);
  const int frames = static_cast<int>(recording.frames.size());
  // One frame each 100 ms from the start, and one more where the stop meets
  // a frame's time: 19 to 21 for 2 s, more only when the stop came late.
  ASSERT_GE(frames, 19);
  ASSERT_LE(frames, std::max(21, heldMs / 100 + 1)) << heldMs << " ms";

  TempFolder folder;
  StopFlag stop{0};
  ProgressSink sink;
  const std::string gif = folder / "rec.gif";
  ASSERT_EQ(runRecordingGif(recording, RecordingGifChoices{}, gif, sink, stop),
            JobOutcome::Finished);
  WandPtr back = newWand();
  ASSERT_EQ(MagickReadImage(back.get(), gif.c_str()), MagickTrue);
  EXPECT_EQ(static_cast<int>(MagickGetNumberImages(back.get())), frames);
  MagickResetIterator(back.get());
  std::set<int> colours;
  while (MagickNextImage(back.get()) != MagickFalse) {
    EXPECT_EQ(MagickGetImageDelay(back.get()), 10u);
    size_t width = 0, height = 0;
    ssize_t x = 0, y = 0;
    MagickGetImagePage(back.get(), &width, &height, &x, &y);
    EXPECT_EQ(width, 240u);
    EXPECT_EQ(height, 160u);
  }
  WandPtr whole(MagickCoalesceImages(back.get()));
  MagickResetIterator(whole.get());
  while (MagickNextImage(whole.get()) != MagickFalse) {
    unsigned char rgb[3] = {};
    MagickExportImagePixels(whole.get(), 120, 80, 1, 1, "RGB", CharPixel, rgb);
    colours.insert(cycleIndex((uint32_t{rgb[0]} << 16) | (uint32_t{rgb[1]} << 8) | rgb[2]));
  }
  EXPECT_EQ(colours, (std::set<int>{0, 1, 2, 3}));

  EncodedImageSource source(recording.frames, recordingFrameDelay(10), 0);
  Mp4EncodeRequest request;
  request.frames = &source;
  request.width = recording.width;
  request.height = recording.height;
  request.outputPath = folder / "rec.mp4";
  request.stop = &stop;
  const Mp4EncodeResult result = runMp4Encode(request);
  ASSERT_FALSE(result.failed) << result.errorText;
  const Mp4ReadBack video = readMp4(request.outputPath);
  ASSERT_TRUE(video.opened);
  EXPECT_EQ(video.width, 240);
  EXPECT_EQ(video.height, 160);
  // 1/25-second ticks: 0.1 s a frame is 2.5 ticks.
  EXPECT_NEAR(video.packets(), frames * 2.5, 1.0);
  EXPECT_NEAR(ffprobeDuration(request.outputPath), frames * 0.1, 0.05);
  EXPECT_TRUE(services.messages().empty());
}

TEST(PointerRules, InsideIncludesTheEdges) {
  const GrabArea area{100, 50, 200, 100};
  const std::pair<std::pair<int, int>, bool> cases[] = {
      {{100, 50}, true},  {{300, 150}, true}, {{200, 100}, true}, {{99, 50}, false},
      {{301, 100}, false}, {{200, 49}, false}, {{200, 151}, false},
  };
  for (const auto& [point, inside] : cases)
    EXPECT_EQ(pointerInsideArea(point.first, point.second, area), inside)
        << point.first << "," << point.second;
}

// The hot spot goes on the pointer's position; half-transparent pixels mix
// with the picture under them; what falls outside is cut off.
TEST(PointerRules, DrawsWithItsHotSpotAndAlpha) {
  ScreenImage image{4, 4, std::vector<uint8_t>(64, 200)};
  PointerImage pointer;
  pointer.x = 11;
  pointer.y = 11;
  pointer.hotX = 1;
  pointer.hotY = 1;
  pointer.width = 2;
  pointer.height = 2;
  pointer.argb = {0xff000000, 0x00000000, 0x80800000, 0xffffffff};  // premultiplied
  drawPointer(pointer, 10, 10, image);
  auto pixel = [&](int x, int y) { return image.pixels.data() + (y * 4 + x) * 4; };
  EXPECT_EQ(pixel(0, 0)[2], 0);    // opaque black
  EXPECT_EQ(pixel(1, 0)[2], 200);  // transparent: unchanged
  EXPECT_EQ(pixel(0, 1)[2], 128 + 100);  // half red over grey
  EXPECT_EQ(pixel(0, 1)[0], 100);
  EXPECT_EQ(pixel(1, 1)[0], 255);  // opaque white
  EXPECT_EQ(pixel(2, 2)[0], 200);

  pointer.x = 10;  // hot spot at (0, 0): the first column and row fall outside
  pointer.y = 10;
  ScreenImage edge{4, 4, std::vector<uint8_t>(64, 200)};
  drawPointer(pointer, 10, 10, edge);
  EXPECT_EQ(edge.pixels[0], 255);
}

}  // namespace
