/*
 * Checks GIF export under a byte limit, from the text of the limit to the file on disk. The
 * fixture tests fill a temporary folder with noise images, export them once without a limit to
 * learn the natural size, then export again with a limit derived from it or with one too small to
 * meet. They compare the outcome, the target file, the files left in the folder and the messages
 * held by the recorder. The plain tests need no images: they pin the order of size-saving tries,
 * the report wording, limit parsing and frame thinning.
 */
#include "render/gif_size_target.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/text.h"
#include "render/gif_export.h"
#include "render/prepare_output.h"
#include "support/image_fixtures.h"
#include "support/recording_services.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, so a comparison with known content fails
// instead of throwing.
std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class GifSizeTargetTest : public ::testing::Test {
protected:
  void SetUp() override {
    startMagickForTests();
    folder = makeTestFolder();
    // The same size as the generated noise images, so the settings as given ask for no scaling.
    output.width = 96;
    output.height = 72;
  }

  // Noise compresses badly, so every step shows in the file's size.
  void addNoiseFrames(int count) {
    // The seed differs per frame but is fixed, so frames are distinct and repeatable. A failed
    // ASSERT leaves only this helper; the calling test carries on with fewer frames.
    for (int i = 0; i < count; ++i) {
      const std::string path = format("%s/frame%d.png", folder.c_str(), i);
      ASSERT_TRUE(runConvert(format("-size 96x72 -seed %d xc:gray +noise Random '%s'", i + 1,
                                    path.c_str())));
      frames.append(makeFrameEntry(path, 0.1f));
    }
  }

  // Measures the export with the current frames and settings, so limits follow the real size
  // instead of a hard-coded number. The file is removed afterwards because leftovers() would
  // otherwise count it.
  long long unlimitedSize() {
    ProgressSink sink;
    const RenderContext context{output, fonts};
    const std::string plain = folder + "/plain.gif";
    EXPECT_EQ(runGifExport(frames, context, plain, sink, stop), JobOutcome::Finished);
    const long long bytes = static_cast<long long>(fs::file_size(plain));
    fs::remove(plain);
    return bytes;
  }

  JobOutcome run(long long maxBytes) {
    ProgressSink sink;
    const RenderContext context{output, fonts};
    return runGifExportWithin(frames, context, target, maxBytes, sink, stop);
  }

  // Names in the folder other than the input images and the pre-existing old.gif. Whatever remains
  // is output or an intermediate file that was not cleaned up.
  std::vector<std::string> leftovers() {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder)) {
      const std::string name = item.path().filename();
      if (name.rfind("frame", 0) != 0 && name != "old.gif") names.push_back(name);
    }
    return names;
  }

  RecordingServices recorder;
  std::string folder;
  // Empty until a test sets it, which has to happen before run().
  std::string target;
  OutputSettings output;
  FontFileTable fonts;
  FrameList frames;
  // No test raises this, so a Stopped outcome comes from the export itself and not from a stop
  // request.
  StopFlag stop{0};
};

// A few frames (each try made whole) and many (each try estimated on a
// sample first).
class SizeTargetFramesTest : public GifSizeTargetTest,
                             public ::testing::WithParamInterface<int> {};

TEST_P(SizeTargetFramesTest, FitsAfterTwoOrMoreStepsAndSaysWhatItChose) {
  addNoiseFrames(GetParam());
  // Multiplying first matters in integer arithmetic: 35 / 100 on its own would be 0. A plain size
  // of 200000 gives a limit of 70000.
  const long long limit = unlimitedSize() * 35 / 100;
  target = folder + "/out.gif";
  ASSERT_EQ(run(limit), JobOutcome::Finished);
  EXPECT_LE(static_cast<long long>(fs::file_size(target)), limit);
  const std::vector<GifSizeTry> tries = gifSizeTries(output);
  ASSERT_EQ(recorder.notices().size(), 1u);
  const std::string notice = recorder.notices().back();
  // rfind with position 0 can only match at the start, so this is a prefix test. The rest of the
  // notice depends on which try won.
  EXPECT_EQ(notice.rfind("为了不超过 " + megabytesText(limit) + "：", 0), 0u) << notice;
  // Fewer colours alone (the first step) cannot take off 65% of noise.
  EXPECT_NE(notice, gifSizeReport(limit, tries[1], frames.count()));
  // Differing from the reports for both of the first two tries shows that a later one was chosen.
  EXPECT_NE(notice, gifSizeReport(limit, tries[0], frames.count()));
  EXPECT_TRUE(leftovers().size() == 1) << "only the GIF";
}

INSTANTIATE_TEST_SUITE_P(Counts, SizeTargetFramesTest, ::testing::Values(6, 40));

TEST_F(GifSizeTargetTest, NothingFitsSaysSoAndWritesNothing) {
  addNoiseFrames(4);
  target = folder + "/old.gif";
  // Existing content at the target must survive a failed export byte for byte.
  writeBytes(target, "existing");
  // 300 bytes is too little for even the last try, and appears in the message as 300 / 1000000 =
  // 0.0003 MB.
  EXPECT_EQ(run(300), JobOutcome::Stopped);
  ASSERT_FALSE(recorder.messageTexts().empty());
  EXPECT_EQ(recorder.messageTexts().back().rfind("无法生成不超过 0.0003 MB 的gif动态图", 0), 0u)
      << recorder.messageTexts().back();
  EXPECT_EQ(fileBytes(target), "existing");
  EXPECT_TRUE(leftovers().empty());
  EXPECT_TRUE(recorder.notices().empty());
}

TEST_F(GifSizeTargetTest, AFileThatFitsAsSetIsWrittenWithoutAReport) {
  addNoiseFrames(3);
  target = folder + "/out.gif";
  const long long plain = unlimitedSize();
  // With 100 bytes to spare the first try fits, so the result has the size of the unlimited export
  // and no notice is due.
  ASSERT_EQ(run(plain + 100), JobOutcome::Finished);
  EXPECT_EQ(static_cast<long long>(fs::file_size(target)), plain);
  EXPECT_TRUE(recorder.notices().empty());
}

TEST(GifSizeTries, GiveUpColoursThenUniformityThenSizeThenFrames) {
  OutputSettings settings;
  settings.width = 640;
  settings.height = 360;
  settings.colourListIndex = 3;
  settings.colourCount = 256;
  const std::vector<GifSizeTry> tries = gifSizeTries(settings);
  ASSERT_EQ(tries.size(), 8u);
  struct Expected { int colours, uniformity, width, height; bool halved; };
  // Each row keeps the savings of the row above and adds one: colour index 3 to 5 to 7, uniformity
  // 0 to 3 to 6, size to three quarters and then half of the original, and last the dropped
  // frames.
  const Expected expected[] = {{3, 0, 640, 360, false}, {5, 0, 640, 360, false},
                               {7, 0, 640, 360, false}, {7, 3, 640, 360, false},
                               {7, 6, 640, 360, false}, {7, 6, 480, 270, false},
                               {7, 6, 320, 180, false}, {7, 6, 320, 180, true}};
  for (size_t i = 0; i < tries.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(tries[i].colourListIndex, expected[i].colours);
    EXPECT_EQ(tries[i].uniformityIndex, expected[i].uniformity);
    EXPECT_EQ(tries[i].width, expected[i].width);
    EXPECT_EQ(tries[i].height, expected[i].height);
    EXPECT_EQ(tries[i].everyOtherFrame, expected[i].halved);
  }
  // Settings already below a step skip it.
  settings.colourListIndex = 8;  // 32 colours
  settings.colourCount = 32;
  // Index 8 is past both colour steps and 9 past both uniformity steps, leaving four tries: as
  // set, two smaller sizes, and halved frames.
  settings.uniformityIndex = 9;
  EXPECT_EQ(gifSizeTries(settings).size(), 4u);
}

TEST(GifSizeReport, NamesColoursSizeAndWhatElseChanged) {
  EXPECT_EQ(gifSizeReport(10000000, {5, 0, 480, 270, false}, 100),
            "为了不超过 10 MB：128色，尺寸 480 x 270");
  // Uniformity and frame count are named only when changed; the count passed in is printed as it
  // is.
  EXPECT_EQ(gifSizeReport(8500000, {7, 3, 320, 180, true}, 50),
            "为了不超过 8.5 MB：64色，色彩均匀 80%，尺寸 320 x 180，隔帧保留 50 帧");
}

TEST(SizeLimits, ReadMegabytesAndKilobytes) {
  struct Case { const char* text; long long bytes; };
  // Units are decimal, case does not matter, a space may precede the unit, and a bare number means
  // megabytes. Zero, negative, empty or malformed text gives -1.
  const Case cases[] = {{"10M", 10000000}, {"10", 10000000}, {"10MB", 10000000},
                        {"8.5 mb", 8500000}, {"500K", 500000}, {"500kb", 500000},
                        {"0", -1}, {"", -1}, {"M", -1}, {"10G", -1}, {"1.2.3M", -1},
                        {"-5M", -1}, {"5M5", -1}};
  for (const Case& c : cases) EXPECT_EQ(parseSizeLimit(c.text), c.bytes) << c.text;
}

TEST(EveryOtherFrame, KeepsEachFirstWithBothDelays) {
  FrameList frames;
  const double delays[] = {0.1, 0.2, 0.3, 0.4, 0.5};
  for (int i = 0; i < 5; ++i) {
    frames.append(makeFrameEntry(format("/f%d.png", i), static_cast<float>(delays[i])));
    frames.at(i)->frameText->caption = format("c%d", i);
  }
  const FrameList kept = everyOtherFrame(frames);
  ASSERT_EQ(kept.count(), 3);
  // A dropped frame's delay goes to the kept one before it: 0.1 + 0.2, then 0.3 + 0.4. The fifth
  // has no partner and keeps 0.5, so the total stays 1.5.
  const double expected[] = {0.3, 0.7, 0.5};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(kept.at(i)->sourcePath, format("/f%d.png", i * 2));
    EXPECT_NEAR(kept.at(i)->delay, expected[i], 1e-6);
    EXPECT_EQ(kept.at(i)->frameText->caption, format("c%d", i * 2));
  }
}

}  // namespace
