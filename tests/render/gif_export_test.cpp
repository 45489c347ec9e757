#include "render/gif_export.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <limits>
#include <thread>
#include <vector>

#include "common/text.h"
#include "render/render_frame.h"
#include "support/image_fixtures.h"
#include "support/recording_services.h"
#include "support/thread_cap.h"

namespace {

namespace fs = std::filesystem;

// Records what the job reports; can ask for a stop when a given text shows.
class RecordingSink : public ProgressSink {
public:
  explicit RecordingSink(StopFlag* stop = nullptr, std::string stopAt = "")
      : stop_(stop), stopAt_(std::move(stopAt)) {}
  void setRange(int total) override { range = total; }
  void setText(const std::string& text) override {
    texts.push_back(text);
    if (stop_ && text == stopAt_) stop_->store(1);
    if (onText) onText(text);
  }
  void setPosition(int position) override { positions.push_back(position); }
  void setStopEnabled(bool enabled) override { stopEnabled.push_back(enabled); }
  void complete(JobOutcome outcome) override { completions.push_back(outcome); }

  bool saw(const std::string& text) const {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }

  int range = -1;
  std::vector<std::string> texts;
  std::vector<int> positions;
  std::vector<bool> stopEnabled;
  std::vector<JobOutcome> completions;
  std::function<void(const std::string&)> onText;

private:
  StopFlag* stop_;
  std::string stopAt_;
};

class GifExportTest : public ::testing::Test {
protected:
  void SetUp() override {
    startMagickForTests();
    folder = makeTestFolder();
    output.width = 40;
    output.height = 30;
  }

  // A frame image of its own colour, so that no two frames are alike.
  std::string makeFrame(int index, const std::string& size = "40x30") {
    const std::string path = folder + "/frame" + std::to_string(index) + ".png";
    const int shade = (index * 37) % 256;
    EXPECT_TRUE(runConvert(format("-size %s xc:'rgb(%d,%d,200)' '%s'", size.c_str(), shade,
                                  255 - shade, path.c_str())));
    return path;
  }

  void addFrames(const std::vector<double>& delays) {
    for (size_t i = 0; i < delays.size(); ++i)
      frames.append(makeFrameEntry(makeFrame(static_cast<int>(i)), delays[i]));
  }

  JobOutcome run(ProgressSink& sink) {
    const RenderContext context{output, fonts};
    return runGifExport(frames, context, target, sink, stop);
  }

  JobOutcome run() {
    RecordingSink sink;
    return run(sink);
  }

  WandPtr readBack() {
    WandPtr wand = newWand();
    EXPECT_EQ(MagickReadImage(wand.get(), target.c_str()), MagickTrue);
    return wand;
  }

  std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Everything left in the folder besides the frame images.
  std::vector<std::string> leftovers() {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder)) {
      const std::string name = item.path().filename();
      if (name.rfind("frame", 0) != 0) names.push_back(name);
    }
    return names;
  }

  RecordingServices recorder;
  std::string folder;
  std::string target;
  OutputSettings output;
  FontFileTable fonts;
  FrameList frames;
  StopFlag stop{0};
};

TEST(GifDelay, SecondsToHundredths) {
  struct Case { double seconds; int hundredths; };
  for (const Case& c : {Case{0.1f, 10}, Case{0.07f, 7}, Case{0.01f, 1}, Case{0, 0},
                        Case{60, 6000}, Case{0.29f, 29}, Case{0.2f, 20}})
    EXPECT_EQ(gifDelayCentiseconds(c.seconds), c.hundredths) << c.seconds;
}

TEST(GifDelay, SaturatesOutsideTheFilesField) {
  // Past the 16-bit field the delay neither wraps (99999999 s once gave
  // 36601) nor reaches an undefined conversion.
  struct Case { double seconds; int hundredths; };
  for (const Case& c : {Case{-1, 0}, Case{-1e30, 0}, Case{std::nan(""), 0}, Case{655.35, 65535},
                        Case{99999999, 65535}, Case{1e30, 65535},
                        Case{std::numeric_limits<double>::infinity(), 65535}})
    EXPECT_EQ(gifDelayCentiseconds(c.seconds), c.hundredths) << c.seconds;
}

TEST(GifUniformity, LevelsByListPosition) {
  const int expected[] = {0, 32, 24, 20, 18, 16, 14, 12, 10, 8, 6};
  for (int index = 0; index <= 10; ++index) EXPECT_EQ(uniformityLevels(index), expected[index]);
  EXPECT_EQ(uniformityLevels(11), 0);
  EXPECT_EQ(uniformityLevels(-1), 0);
}

TEST_F(GifExportTest, DelaysAndLoopCountReadBackFromFile) {
  target = folder + "/out.gif";
  const std::vector<double> delays = {0.1f, 0.07f, 0.01f, 0, 60, 0.29f};
  addFrames(delays);
  output.loopIndex = 3;
  RecordingSink sink;
  ASSERT_EQ(run(sink), JobOutcome::Finished);

  WandPtr gif = readBack();
  ASSERT_EQ(MagickGetNumberImages(gif.get()), delays.size());
  // Three plays: the library reads back 3, the file holds two repeats.
  EXPECT_EQ(MagickGetImageIterations(gif.get()), 3u);
  EXPECT_NE(fileBytes(target).find(std::string("NETSCAPE2.0\x03\x01\x02\x00", 15)),
            std::string::npos);
  const size_t hundredths[] = {10, 7, 1, 0, 6000, 29};
  MagickResetIterator(gif.get());
  for (size_t i = 0; MagickNextImage(gif.get()); ++i)
    EXPECT_EQ(MagickGetImageDelay(gif.get()), hundredths[i]) << "frame " << i;

  EXPECT_EQ(sink.completions, std::vector<JobOutcome>{JobOutcome::Finished});
  EXPECT_EQ(sink.range, 6);
  EXPECT_TRUE(sink.saw("加载图片: 1 / 6"));
  EXPECT_TRUE(sink.saw("处理图片: 6 / 6"));
  EXPECT_FALSE(sink.saw("优化图片..."));  // only above 20 frames
  EXPECT_EQ(sink.texts.back(), "正在生成gif动态图...");
  EXPECT_EQ(sink.stopEnabled, std::vector<bool>{false});
  // Loading fills the first half of the bar, processing the second.
  EXPECT_EQ(sink.positions, (std::vector<int>{0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5}));
  EXPECT_TRUE(leftovers() == std::vector<std::string>{"out.gif"});
}

TEST_F(GifExportTest, ProgressTextWidthFollowsFrameCount) {
  target = folder + "/out.gif";
  output.width = output.height = 16;
  const std::string image = makeFrame(1, "16x16");
  for (int i = 0; i < 100; ++i) frames.append(makeFrameEntry(image, 0.1f));
  output.loopIndex = 1;  // one play: no loop block
  RecordingSink sink;
  ASSERT_EQ(run(sink), JobOutcome::Finished);
  EXPECT_TRUE(sink.saw("加载图片:   1 / 100"));
  EXPECT_TRUE(sink.saw("加载图片: 100 / 100"));
  EXPECT_TRUE(sink.saw("处理图片:  42 / 100"));
  EXPECT_TRUE(sink.saw("优化图片..."));
  EXPECT_EQ(fileBytes(target).find("NETSCAPE2.0"), std::string::npos);

  frames.clear();
  for (int i = 0; i < 12; ++i) frames.append(makeFrameEntry(image, 0.1f));
  RecordingSink two;
  ASSERT_EQ(run(two), JobOutcome::Finished);
  EXPECT_TRUE(two.saw("加载图片:  3 / 12"));
  EXPECT_TRUE(two.saw("处理图片: 12 / 12"));
  EXPECT_EQ(two.positions.back(), 11);  // 12 x 0.5 + 11 x 0.5
}

TEST_F(GifExportTest, FramesFromMixedSourcesOptimiseTogether) {
  // A JPEG of exactly the output size passes through with its own page
  // geometry; the others get a new canvas. The optimiser needs them alike.
  target = folder + "/mixed.gif";
  const std::string jpeg = folder + "/frame-exact.jpg";
  ASSERT_TRUE(runConvert("-size 40x30 plasma: -page 40x30+0+0 '" + jpeg + "'"));
  frames.append(makeFrameEntry(jpeg, 0.1f));
  frames.append(makeFrameEntry(makeFrame(1, "80x60"), 0.1f));
  frames.append(makeFrameEntry(makeFrame(2, "20x20"), 0.1f));
  ASSERT_EQ(run(), JobOutcome::Finished) << ::testing::PrintToString(recorder.messageTexts());
  WandPtr gif = readBack();
  EXPECT_EQ(MagickGetNumberImages(gif.get()), 3u);
}

TEST_F(GifExportTest, SingleFrameIsStillGif) {
  target = folder + "/still.gif";
  addFrames({0.5f});
  output.loopIndex = 0;
  RecordingSink sink;
  ASSERT_EQ(run(sink), JobOutcome::Finished);
  WandPtr gif = readBack();
  EXPECT_EQ(MagickGetNumberImages(gif.get()), 1u);
  EXPECT_EQ(MagickGetImageDelay(gif.get()), 0u);
  EXPECT_EQ(fileBytes(target).find("NETSCAPE2.0"), std::string::npos);
  EXPECT_FALSE(sink.saw("处理图片: 1 / 1"));
}

TEST_F(GifExportTest, SingleFrameWithDefaultColoursIsStillWrittenAsGif) {
  target = folder + "/still.gif";
  addFrames({0.5f});
  output.colourCount = 0;  // no colour step for one frame: the image keeps its PNG format
  ASSERT_EQ(run(), JobOutcome::Finished);
  EXPECT_EQ(fileBytes(target).substr(0, 6), "GIF89a");
}

TEST_F(GifExportTest, DeghostModeSkipsOptimisationAndDisposesToBackground) {
  // Frames 1 and 2 alike: optimisation would shrink frame 2 to a 1 x 1 layer.
  const std::string image = makeFrame(1);
  for (int i = 0; i < 3; ++i) frames.append(makeFrameEntry(image, 0.1f));
  struct Case { int mode; size_t secondWidth; DisposeType dispose[3]; };
  for (const Case& c : {Case{3, 40, {BackgroundDispose, BackgroundDispose, UndefinedDispose}},
                        Case{1, 1, {NoneDispose, NoneDispose, NoneDispose}}}) {
    target = folder + format("/mode%d.gif", c.mode);
    applyBackgroundMode(output, c.mode);
    ASSERT_EQ(run(), JobOutcome::Finished);
    WandPtr gif = readBack();
    ASSERT_EQ(MagickGetNumberImages(gif.get()), 3u);
    MagickResetIterator(gif.get());
    for (int i = 0; MagickNextImage(gif.get()); ++i) {
      if (i == 1) {
        EXPECT_EQ(MagickGetImageWidth(gif.get()), c.secondWidth) << "mode " << c.mode;
      }
      EXPECT_EQ(MagickGetImageDispose(gif.get()), c.dispose[i]) << "mode " << c.mode << " frame " << i;
    }
  }
}

TEST_F(GifExportTest, UniformityPosterizesEveryChannel) {
  for (int i = 0; i < 2; ++i) {
    const std::string path = folder + format("/frame-plasma%d.png", i);
    ASSERT_TRUE(runConvert(format("-size 40x30 -seed %d plasma:fractal '%s'", i + 1, path.c_str())));
    frames.append(makeFrameEntry(path, 0.1f));
  }
  output.uniformityIndex = 10;  // " 10%": 6 levels per channel
  // Both roads: the still image of one frame and the frame-by-frame loop.
  for (int frameCount : {2, 1}) {
    if (frameCount == 1) frames.removeAt(1);
    target = folder + format("/posterized%d.gif", frameCount);
    ASSERT_EQ(run(), JobOutcome::Finished);
    WandPtr gif = readBack();
    MagickSetFirstIterator(gif.get());
    const double step = 65535.0 / 5;
    for (long y = 0; y < 30; y += 7)
      for (long x = 0; x < 40; x += 7) {
        const Rgba pixel = pixelAt(gif.get(), x, y);
        for (double channel : {pixel.red, pixel.green, pixel.blue}) {
          const double level = channel / step;
          EXPECT_NEAR(level, std::round(level), 0.01) << frameCount << ": " << x << "," << y;
        }
      }
  }
}

// An explicit colour count reduces every frame to that many colours, the
// still image of a one-frame project too.
TEST_F(GifExportTest, ColourCountQuantisesEveryFrame) {
  for (int i = 0; i < 2; ++i) {
    const std::string path = folder + format("/frame-plasma%d.png", i);
    ASSERT_TRUE(runConvert(format("-size 40x30 -seed %d plasma:fractal '%s'", i + 1, path.c_str())));
    frames.append(makeFrameEntry(path, 0.1f));
  }
  output.colourCount = 4;
  for (int frameCount : {2, 1}) {
    if (frameCount == 1) frames.removeAt(1);
    target = folder + format("/four%d.gif", frameCount);
    ASSERT_EQ(run(), JobOutcome::Finished);
    WandPtr gif = readBack();
    ASSERT_EQ(MagickGetNumberImages(gif.get()), static_cast<size_t>(frameCount));
    MagickResetIterator(gif.get());
    while (MagickNextImage(gif.get())) EXPECT_LE(MagickGetImageColors(gif.get()), 4u) << frameCount;
  }
}

// Colour " 默认": each frame is encoded and decoded in memory; the frames
// must come back whole, with their delays and sizes.
TEST_F(GifExportTest, DefaultColoursKeepEveryFrameWhole) {
  target = folder + "/default.gif";
  for (int i = 0; i < 2; ++i) {
    const std::string path = folder + format("/frame-plasma%d.png", i);
    ASSERT_TRUE(runConvert(format("-size 40x30 -seed %d plasma:fractal '%s'", i + 1, path.c_str())));
    frames.append(makeFrameEntry(path, 0.25f));
  }
  output.colourCount = 0;
  ASSERT_EQ(run(), JobOutcome::Finished);
  WandPtr gif = readBack();
  ASSERT_EQ(MagickGetNumberImages(gif.get()), 2u);
  MagickResetIterator(gif.get());
  while (MagickNextImage(gif.get())) {
    EXPECT_EQ(MagickGetImageDelay(gif.get()), 25u);
    size_t width, height;
    ssize_t x, y;
    MagickGetImagePage(gif.get(), &width, &height, &x, &y);
    EXPECT_EQ(width, 40u);
    EXPECT_EQ(height, 30u);
  }
}

// A box moving over a still background, with a corner that blinks so that
// every frame's changed area spans the whole width: the still rows between
// go transparent, and the file still shows every frame exactly as rendered.
TEST_F(GifExportTest, StillPixelsGoTransparentAndShowTheSame) {
  output.width = 60;
  output.height = 40;
  std::vector<std::string> paths;
  for (int i = 0; i < 4; ++i) {
    const std::string path = folder + format("/frame-box%d.png", i);
    ASSERT_TRUE(runConvert(format("-size 60x40 xc:'rgb(10,120,200)' -fill red -draw 'rectangle %d,4 %d,11' "
                                  "-fill '%s' -draw 'point 0,39' -draw 'point 59,39' '%s'",
                                  4 + 6 * i, 11 + 6 * i, i % 2 ? "white" : "black", path.c_str())));
    frames.append(makeFrameEntry(path, 0.1f));
    paths.push_back(path);
  }
  for (int mode : {1, 0}) {
    target = folder + format("/still%d.gif", mode);
    applyBackgroundMode(output, mode);
    ASSERT_EQ(run(), JobOutcome::Finished) << mode;
    WandPtr gif = readBack();
    ASSERT_EQ(MagickGetNumberImages(gif.get()), 4u);
    // A still pixel in the middle of the last frame's changed area (rows 4
    // to 39); the optimiser disposes some frames to the previous one, so the
    // transparent pixels must follow what is really shown.
    MagickSetIteratorIndex(gif.get(), 3);
    EXPECT_LT(pixelAt(gif.get(), 30, 21).alpha, 0.5) << mode;
    WandPtr shown(MagickCoalesceImages(gif.get()));
    ASSERT_TRUE(shown);
    MagickResetIterator(shown.get());
    for (int i = 0; MagickNextImage(shown.get()); ++i) {
      WandPtr source = newWand();
      ASSERT_EQ(MagickReadImage(source.get(), paths[i].c_str()), MagickTrue);
      double distortion = -1;
      WandPtr frame(MagickGetImage(shown.get()));
      MagickSetImageAlphaChannel(frame.get(), DeactivateAlphaChannel);
      WandPtr difference(
          MagickCompareImages(frame.get(), source.get(), AbsoluteErrorMetric, &distortion));
      EXPECT_EQ(distortion, 0.0) << "mode " << mode << " frame " << i;
    }
  }
}

// Video-like frames: a still gradient with noise that changes every frame
// and a red box moving over it. The colour step gives the still background
// slightly different colours in every frame; where the screen already shows
// a colour as good, the pixels go transparent. What the file shows must stay
// close to every frame (no box left behind where it was) and within the
// colour count.
TEST_F(GifExportTest, NoisyStillBackgroundGoesTransparentWithoutTrails) {
  output.width = 80;
  output.height = 60;
  std::vector<std::string> paths;
  for (int i = 0; i < 8; ++i) {
    const std::string path = folder + format("/frame-noisy%d.png", i);
    ASSERT_TRUE(runConvert(format("-size 80x60 gradient:'rgb(40,90,160)'-'rgb(90,150,210)' -seed %d "
                                  "-attenuate 0.1 +noise Uniform -fill red "
                                  "-draw 'rectangle %d,20 %d,31' '%s'",
                                  i + 1, 4 + 8 * i, 15 + 8 * i, path.c_str())));
    frames.append(makeFrameEntry(path, 0.1f));
    paths.push_back(path);
  }
  for (int colourCount : {256, 0, 16}) {
    output.colourCount = colourCount;
    target = folder + format("/noisy%d.gif", colourCount);
    ASSERT_EQ(run(), JobOutcome::Finished) << colourCount;
    WandPtr gif = readBack();
    ASSERT_EQ(MagickGetNumberImages(gif.get()), 8u);
    size_t transparent = 0, area = 0;
    MagickResetIterator(gif.get());
    for (int i = 0; MagickNextImage(gif.get()); ++i) {
      if (colourCount > 0) {
        EXPECT_LE(MagickGetImageColors(gif.get()), size_t(colourCount));
      }
      if (i == 0) continue;
      const size_t width = MagickGetImageWidth(gif.get()), height = MagickGetImageHeight(gif.get());
      std::vector<uint8_t> alpha(width * height);
      ASSERT_EQ(MagickExportImagePixels(gif.get(), 0, 0, width, height, "A", CharPixel, alpha.data()),
                MagickTrue);
      transparent += static_cast<size_t>(std::count(alpha.begin(), alpha.end(), 0));
      area += 80 * 60;
    }
    // Sixteen colours leave no entry free for transparency in most frames.
    if (colourCount != 16) {
      EXPECT_GT(transparent, area / 2) << colourCount;
    }
    WandPtr shown(MagickCoalesceImages(gif.get()));
    ASSERT_TRUE(shown);
    MagickResetIterator(shown.get());
    for (int i = 0; MagickNextImage(shown.get()); ++i) {
      WandPtr source = newWand();
      ASSERT_EQ(MagickReadImage(source.get(), paths[i].c_str()), MagickTrue);
      std::vector<uint8_t> want(80 * 60 * 3), got(80 * 60 * 3);
      ASSERT_EQ(MagickExportImagePixels(source.get(), 0, 0, 80, 60, "RGB", CharPixel, want.data()),
                MagickTrue);
      ASSERT_EQ(MagickExportImagePixels(shown.get(), 0, 0, 80, 60, "RGB", CharPixel, got.data()),
                MagickTrue);
      int worst = 0;
      for (size_t k = 0; k < want.size(); ++k) worst = std::max(worst, std::abs(want[k] - got[k]));
      EXPECT_LE(worst, colourCount == 16 ? 48 : 24) << colourCount << " frame " << i;
    }
  }
}

TEST_F(GifExportTest, StopDuringLoadingWritesNothing) {
  target = folder + "/out.gif";
  addFrames({0.1f, 0.1f, 0.1f});
  RecordingSink sink(&stop, "加载图片: 2 / 3");
  EXPECT_EQ(run(sink), JobOutcome::Stopped);
  EXPECT_EQ(sink.completions, std::vector<JobOutcome>{JobOutcome::Stopped});
  EXPECT_FALSE(sink.saw("加载图片: 3 / 3"));
  EXPECT_FALSE(sink.saw("处理图片: 1 / 3"));
  EXPECT_FALSE(sink.saw("正在生成gif动态图..."));
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(GifExportTest, StopDuringProcessingOrBeforeStartWritesNothing) {
  target = folder + "/out.gif";
  addFrames({0.1f, 0.1f, 0.1f});
  RecordingSink sink(&stop, "处理图片: 2 / 3");
  EXPECT_EQ(run(sink), JobOutcome::Stopped);
  EXPECT_FALSE(sink.saw("处理图片: 3 / 3"));
  EXPECT_TRUE(leftovers().empty());

  // A stop asked for before the run began is not lost.
  RecordingSink early;
  stop.store(1);
  EXPECT_EQ(run(early), JobOutcome::Stopped);
  EXPECT_TRUE(early.texts.empty());
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(GifExportTest, MissingFrameStopsAndKeepsExistingTarget) {
  target = folder + "/out.gif";
  writeBytes(target, "previous file");
  addFrames({0.1f});
  frames.append(makeFrameEntry(folder + "/gone.png", 0.1f));
  addFrames({0.1f});
  RecordingSink sink;
  EXPECT_EQ(run(sink), JobOutcome::Stopped);
  EXPECT_EQ(sink.completions, std::vector<JobOutcome>{JobOutcome::Stopped});
  EXPECT_FALSE(sink.saw("加载图片: 3 / 3"));
  ASSERT_EQ(recorder.messages().size(), 1u);
  EXPECT_NE(recorder.messageTexts()[0].find("gone.png"), std::string::npos);
  EXPECT_EQ(fileBytes(target), "previous file");
  EXPECT_TRUE(leftovers() == std::vector<std::string>{"out.gif"});
}

// Lowers the library's width limit for as long as it lives, so that every
// later operation on a frame fails with the library's own error.
class NarrowImageLimit {
public:
  NarrowImageLimit() : saved_(MagickGetResourceLimit(WidthResource)) {}
  void engage() { MagickSetResourceLimit(WidthResource, 8); }
  ~NarrowImageLimit() { MagickSetResourceLimit(WidthResource, saved_); }

private:
  MagickSizeType saved_;
};

TEST_F(GifExportTest, LibraryFailureInAStageStopsWithItsMessage) {
  // The failure starts at a given text, so the frames must be made one after
  // another: on more threads the later ones may be done before it shows.
  ThreadCap oneThread(1);
  output.width = output.height = 16;
  // Frames that differ from the one before, so that the optimisation of the
  // last one still has a whole frame to trim when the failure starts.
  const std::string images[] = {makeFrame(1, "16x16"), makeFrame(2, "16x16"),
                                makeFrame(3, "16x16")};
  for (int i = 0; i < 21; ++i) frames.append(makeFrameEntry(images[i % 3], 0.1f));
  struct Case { int mode; const char* failAt; int colourCount; const char* libraryText; };
  // The colour step of the last frame, trimmed by the optimisation (the
  // optimisation itself only trims, which no size limit refuses), and of
  // frame 2 without it (reading its in-memory GIF back).
  for (const Case& c : {Case{1, "处理图片: 21 / 21", 0, "ReadGIFImage"},
                        Case{3, "处理图片:  2 / 21", 0, "ReadGIFImage"}}) {
    target = folder + "/out.gif";
    writeBytes(target, "previous file");
    stop.store(0);
    applyBackgroundMode(output, c.mode);
    output.colourCount = c.colourCount;
    const size_t before = recorder.messages().size();
    JobOutcome outcome;
    RecordingSink sink;
    {
      NarrowImageLimit limit;
      sink.onText = [&](const std::string& text) {
        if (text == c.failAt) limit.engage();
      };
      outcome = run(sink);
    }
    EXPECT_EQ(outcome, JobOutcome::Stopped) << c.failAt;
    EXPECT_FALSE(sink.saw("正在生成gif动态图..."));
    ASSERT_EQ(recorder.messages().size(), before + 1) << c.failAt;
    const std::string text = recorder.messages().back().text;
    EXPECT_EQ(text.rfind("错误：", 0), 0u) << text;
    EXPECT_NE(text.find(c.libraryText), std::string::npos) << text;
    EXPECT_EQ(fileBytes(target), "previous file");
  }
}

// Frames unlike each other and unlike a flat colour, so that quantisation,
// optimisation and the GIF encoder all have work to do.
class ParallelGifExportTest : public GifExportTest {
protected:
  void addPlasmaFrames(int count, const std::string& size = "40x30") {
    for (int i = 0; i < count; ++i) {
      const std::string path = folder + format("/frame-plasma%d.png", i);
      ASSERT_TRUE(runConvert(format("-size %s -seed %d plasma:fractal '%s'", size.c_str(), i + 1, path.c_str())));
      frames.append(makeFrameEntry(path, 0.05 + 0.01 * (i % 7)));
    }
  }

  JobOutcome runOn(int threads, ProgressSink& sink) {
    ThreadCap cap(threads);
    return run(sink);
  }
};

TEST_F(ParallelGifExportTest, WritesTheSameFileAsOneThread) {
  addPlasmaFrames(30);
  output.loopIndex = 3;
  struct Case { const char* name; int colourCount; int uniformityIndex; int mode; };
  for (const Case& c : {Case{"256 colours", 256, 0, 1}, Case{"default colours", 0, 0, 1},
                        Case{"16 colours, uniformity", 16, 5, 2}, Case{"de-ghosted", 256, 0, 3}}) {
    output.colourCount = c.colourCount;
    output.uniformityIndex = c.uniformityIndex;
    applyBackgroundMode(output, c.mode);
    std::string written[2];
    std::vector<std::string> texts[2];
    const int threadCounts[2] = {1, 8};
    for (int k = 0; k < 2; ++k) {
      target = folder + format("/out%d.gif", threadCounts[k]);
      RecordingSink sink;
      ASSERT_EQ(runOn(threadCounts[k], sink), JobOutcome::Finished) << c.name;
      written[k] = fileBytes(target);
      texts[k] = sink.texts;
    }
    EXPECT_FALSE(written[0].empty()) << c.name;
    EXPECT_TRUE(written[0] == written[1]) << c.name;
    // The texts keep their order however the frames finish.
    EXPECT_EQ(texts[0], texts[1]) << c.name;
    EXPECT_EQ(texts[1][29], "加载图片: 30 / 30") << c.name;
  }
  // Frames, delays and loop count as given.
  WandPtr gif = readBack();
  ASSERT_EQ(MagickGetNumberImages(gif.get()), 30u);
  EXPECT_EQ(MagickGetImageIterations(gif.get()), 3u);
  MagickResetIterator(gif.get());
  for (int i = 0; MagickNextImage(gif.get()); ++i)
    EXPECT_EQ(MagickGetImageDelay(gif.get()),
              static_cast<size_t>(gifDelayCentiseconds(frames.at(i)->delay)));
}

TEST_F(ParallelGifExportTest, StopInTheMiddleWritesNothing) {
  addPlasmaFrames(30);
  target = folder + "/out.gif";
  for (const char* stopAt : {"加载图片: 10 / 30", "处理图片: 10 / 30"}) {
    stop.store(0);
    RecordingSink sink(&stop, stopAt);
    EXPECT_EQ(runOn(8, sink), JobOutcome::Stopped) << stopAt;
    EXPECT_EQ(sink.completions, std::vector<JobOutcome>{JobOutcome::Stopped});
    EXPECT_EQ(sink.texts.back(), stopAt);
    EXPECT_FALSE(sink.saw("正在生成gif动态图...")) << stopAt;
    EXPECT_TRUE(leftovers().empty()) << stopAt;
  }
}

// A stop in any stage, while the pool still colours the frames ahead, ends
// the job soon and quietly: the colour steps it cuts
// short are no failures, and the file already there stays as it was.
TEST_F(ParallelGifExportTest, StopInEveryStageEndsPromptlyAndKeepsTheTarget) {
  addPlasmaFrames(22, "240x180");
  output.width = 240;
  output.height = 180;
  target = folder + "/out.gif";
  struct Case { const char* stage; int colourCount; };
  for (const Case& c : {Case{"加载图片: 11 / 22", 256}, Case{"处理图片:  3 / 22", 256},
                        Case{"优化图片...", 256}, Case{"优化图片...", 0}}) {
    { std::ofstream(target) << "previous file"; }
    output.colourCount = c.colourCount;
    stop.store(0);
    using Clock = std::chrono::steady_clock;
    std::atomic<bool> stopped{false};
    Clock::time_point stoppedAt;
    std::thread stopper;
    RecordingSink sink;
    sink.onText = [&](const std::string& text) {
      if (text != c.stage || stopped.exchange(true)) return;
      // From another thread, as the progress window's button asks, so that
      // it may come while the job waits for a frame.
      stopper = std::thread([&] {
        stoppedAt = Clock::now();
        stop.store(1);
      });
    };
    const size_t messages = recorder.messages().size();
    EXPECT_EQ(runOn(8, sink), JobOutcome::Stopped) << c.stage;
    if (stopper.joinable()) stopper.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - stoppedAt).count();
    ASSERT_TRUE(stopped) << c.stage;
    EXPECT_LT(seconds, 20.0) << c.stage;
    EXPECT_EQ(recorder.messages().size(), messages) << c.stage;
    EXPECT_FALSE(sink.saw("正在生成gif动态图...")) << c.stage;
    EXPECT_EQ(fileBytes(target), "previous file") << c.stage;
    std::vector<std::string> left = leftovers();
    EXPECT_EQ(left, std::vector<std::string>{"out.gif"}) << c.stage;
  }
}

TEST_F(ParallelGifExportTest, FailingFrameInTheMiddleStopsWithItsOwnMessage) {
  addPlasmaFrames(12);
  frames.append(makeFrameEntry(folder + "/gone-first.png", 0.1f));
  addPlasmaFrames(6);
  frames.append(makeFrameEntry(folder + "/gone-later.png", 0.1f));
  addPlasmaFrames(6);
  target = folder + "/out.gif";
  writeBytes(target, "previous file");
  RecordingSink sink;
  EXPECT_EQ(runOn(8, sink), JobOutcome::Stopped);
  // Only the first failing frame speaks, as when the frames load one by one.
  ASSERT_EQ(recorder.messages().size(), 1u);
  EXPECT_NE(recorder.messageTexts()[0].find("gone-first.png"), std::string::npos);
  EXPECT_EQ(sink.texts.back(), "加载图片: 13 / 26");
  EXPECT_EQ(fileBytes(target), "previous file");
  EXPECT_TRUE(leftovers() == std::vector<std::string>{"out.gif"});
}

TEST_F(GifExportTest, UnwritableTargetShowsMessageAndStops) {
  addFrames({0.1f, 0.2f});
  writeBytes(folder + "/plain-file", "x");
  fs::create_directory(folder + "/taken.gif");
  // A folder that does not exist, a "folder" that is a file, a target that is a folder.
  for (const std::string& where : {folder + "/missing/out.gif", folder + "/plain-file/out.gif",
                                   folder + "/taken.gif"}) {
    target = where;
    stop.store(0);
    const size_t before = recorder.messages().size();
    RecordingSink sink;
    EXPECT_EQ(run(sink), JobOutcome::Stopped) << where;
    EXPECT_EQ(sink.completions, std::vector<JobOutcome>{JobOutcome::Stopped});
    ASSERT_EQ(recorder.messages().size(), before + 1) << where;
    const MessageRequest message = recorder.messages().back();
    EXPECT_EQ(message.title, "错误");
    EXPECT_EQ(message.icon, MessageIcon::Error);
    EXPECT_EQ(message.text.rfind("错误：", 0), 0u) << message.text;
    // The target is the user's own matter: nobody is sent to the vendor.
    EXPECT_EQ(message.text.find("请进入官网联系我们的客服"), std::string::npos) << message.text;
    EXPECT_NE(message.text.find(where), std::string::npos) << message.text;
  }
  EXPECT_TRUE(fs::is_empty(folder + "/taken.gif"));
  EXPECT_TRUE(leftovers() == (std::vector<std::string>{"plain-file", "taken.gif"}) ||
              leftovers() == (std::vector<std::string>{"taken.gif", "plain-file"}));
}

// Root may write any file, so as root the check runs as the unprivileged user
// 65534 instead: a child drops to it and runs this test again in a fresh
// process (the image library's worker threads do not survive a fork).
// Marker: the environment variable under which the unprivileged run leaves
// a file, so that a run that matched no test is not taken for a pass.
constexpr const char* UnprivilegedMarkerVariable = "PELORIN_TEST_UNPRIVILEGED_MARKER";
constexpr uid_t UnprivilegedId = 65534;
enum ChildExit { CannotDropPrivileges = 97, CannotExec = 98 };

void runThisTestUnprivileged() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter =
      std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
  char markers[] = "/tmp/pelorin-unprivileged-XXXXXX";
  ASSERT_NE(mkdtemp(markers), nullptr);
  ASSERT_EQ(chown(markers, UnprivilegedId, UnprivilegedId), 0);
  const std::string marker = std::string(markers) + "/ran";
  // A copy of this program that the user can reach wherever the build lies
  // (a checkout under /root is closed to others).
  std::string exe = std::string(markers) + "/tests";
  std::error_code copyError;
  fs::copy_file("/proc/self/exe", exe, copyError);
  ASSERT_FALSE(copyError) << copyError.message();
  fs::permissions(exe, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);

  // Everything the child needs is made before the fork: after it, only
  // async-signal-safe calls until exec.
  // The parent's folders are root's own; the child makes its own in /tmp.
  const auto dropped = [](const std::string& entry) {
    for (const char* name : {"PELORIN_GIF_CONFIG_DIR=", "MAGICK_CONFIGURE_PATH=", "TMPDIR=",
                             "PELORIN_TEST_UNPRIVILEGED_MARKER="})
      if (entry.rfind(name, 0) == 0) return true;
    return false;
  };
  std::vector<std::string> environment;
  for (char** variable = environ; *variable; ++variable)
    if (!dropped(*variable)) environment.emplace_back(*variable);
  environment.push_back("TMPDIR=/tmp");
  environment.push_back(std::string(UnprivilegedMarkerVariable) + "=" + marker);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string filterArgument = filter;
  char* argv[] = {exe.data(), filterArgument.data(), nullptr};

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 ||
        setresgid(UnprivilegedId, UnprivilegedId, UnprivilegedId) != 0 ||
        setresuid(UnprivilegedId, UnprivilegedId, UnprivilegedId) != 0)
      _exit(CannotDropPrivileges);
    execve(argv[0], argv, envp.data());
    _exit(CannotExec);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  const bool ran = fs::exists(marker);
  std::error_code ignored;
  fs::remove_all(markers, ignored);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  if (WEXITSTATUS(status) == CannotDropPrivileges)
    GTEST_SKIP() << "cannot switch to user " << UnprivilegedId;
  if (WEXITSTATUS(status) == CannotExec)
    GTEST_SKIP() << "user " << UnprivilegedId << " cannot run " << exe;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the unprivileged run failed";
  EXPECT_TRUE(ran) << "the unprivileged run did not reach the test";
}

TEST_F(GifExportTest, ReadOnlyTargetIsLeftAlone) {
  if (geteuid() == 0) return runThisTestUnprivileged();
  if (const char* marker = std::getenv(UnprivilegedMarkerVariable)) writeBytes(marker, "ran");
  target = folder + "/out.gif";
  writeBytes(target, "read only");
  fs::permissions(target, fs::perms::owner_read);
  addFrames({0.1f, 0.2f});
  EXPECT_EQ(run(), JobOutcome::Stopped);
  EXPECT_EQ(fileBytes(target), "read only");
  ASSERT_FALSE(recorder.messages().empty());
  EXPECT_NE(recorder.messages().back().text.find("Permission denied"), std::string::npos);
}

TEST_F(GifExportTest, ReplacesExistingTargetKeepingItsPermissions) {
  target = folder + "/out.gif";
  writeBytes(target, "old");
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  addFrames({0.1f, 0.2f});
  ASSERT_EQ(run(), JobOutcome::Finished);
  EXPECT_EQ(fileBytes(target).substr(0, 6), "GIF89a");
  EXPECT_EQ(fs::status(target).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

}  // namespace
