/*
 * Renders lists of image files into MP4 files and checks the result by reading the video back.
 * Each test fills the fixture's list, wraps it with the render context in a FrameListSource and
 * passes a request for that source to runMp4Encode. The failure tests check the reported message,
 * how far the encoding got and that the list survives.
 */
#include <gtest/gtest.h>

#include "render/render_frame.h"
#include "support/image_fixtures.h"
#include "support/recording_services.h"
#include "video/mp4_encode.h"
#include "video/mp4_test_support.h"

namespace {

class FrameListSourceTest : public testing::Test {
protected:
  FrameListSourceTest() {
    quietLibraries();
    // Both sizes are odd on purpose: 4:2:0 video needs even ones, so 401 x 301 must come back as
    // 402 x 302.
    output.width = 401;
    output.height = 301;
    output.colourCount = 0;
    applyBackgroundMode(output, 1);
  }

  std::string image(const std::string& name, const std::string& convertArguments) {
    std::string path = folder / name;
    EXPECT_TRUE(runConvert(convertArguments + " '" + path + "'"));
    return path;
  }

  // The request holds pointers to the source and the fixture's stop flag, so both must live until
  // the encode returns.
  Mp4EncodeRequest request(Mp4FrameSource& source, const std::string& name) {
    Mp4EncodeRequest r;
    r.frames = &source;
    r.width = output.width;
    r.height = output.height;
    r.outputPath = folder / name;
    r.stop = &stop;
    return r;
  }

  // Copies paths and delays by value, so a snapshot taken before a run does not change with the
  // list.
  std::vector<std::pair<std::string, double>> contents() const {
    std::vector<std::pair<std::string, double>> entries;
    for (const auto& entry : frames) entries.emplace_back(entry->sourcePath, entry->delay);
    return entries;
  }

  TempFolder folder;
  RecordingServices services;
  OutputSettings output;
  FontFileTable fonts;
  // Built from output and fonts, so it must stay declared after them.
  RenderContext context{output, fonts};
  FrameList frames;
  StopFlag stop{0};
};

TEST_F(FrameListSourceTest, RendersEveryEntryForItsDisplayTime) {
  const double tenth = 0.1f, fifth = 0.2f;
  frames.append(makeFrameEntry(image("red.jpg", "-size 401x301 xc:'#ff0000'"), tenth));
  frames.append(makeFrameEntry(image("grey.png", "-size 100x100 xc:'#808080' -type Grayscale"), tenth));
  frames.append(makeFrameEntry(image("blue.png", "-size 800x600 xc:'#0000ff'"), fifth));
  FrameListSource source(frames, context);
  Mp4EncodeRequest r = request(source, "list.mp4");

  Mp4EncodeResult result = runMp4Encode(r);

  ASSERT_EQ(result.outcome, JobOutcome::Finished);
  // Colour frames reach the colour scaler at 4:2:0; the grey image on its
  // white canvas is written as a greyscale JPEG and takes the GRAY8 scaler.
  EXPECT_EQ(result.scalers.colour, 2);
  EXPECT_EQ(result.scalers.grey, 1);
  EXPECT_EQ(result.scalers.other, 0);
  Mp4ReadBack back = readMp4(r.outputPath);
  ASSERT_TRUE(back.opened);
  EXPECT_EQ(back.width, 402);
  EXPECT_EQ(back.height, 302);
  EXPECT_EQ(back.profile, "High");
  // Ten pictures in 0.4 s are 40 ms apart. The first entry covers the starts at 0, 40 and 80 ms,
  // the second 120 and 160, the third 200 to 360. Pictures 0, 3 and 5 below are therefore the
  // first of each entry.
  ASSERT_EQ(back.packets(), 3 + 2 + 5);
  EXPECT_EQ(back.keyPackets, 1);  // the encoder's one key frame
  EXPECT_NEAR(ffprobeDuration(r.outputPath), 0.4, 1e-3);
  EXPECT_GT(back.pictures[0].v, 200);  // red
  // The small grey image sits on white: bright and without colour.
  EXPECT_GT(back.pictures[3].y, 200);
  // 128 is the neutral chroma value, so a picture without colour stays close to it.
  EXPECT_NEAR(back.pictures[3].u, 128, 3);
  EXPECT_GT(back.pictures[5].u, 200);  // blue
  EXPECT_TRUE(services.messages().empty());
}

TEST_F(FrameListSourceTest, FailedRunLeavesTheFrameListAsItWas) {
  frames.append(makeFrameEntry(image("a.jpg", "-size 401x301 xc:'#ff0000'"), 0.2f));
  frames.append(makeFrameEntry(image("b.jpg", "-size 401x301 xc:'#00ff00'"), 0.5f));
  auto before = contents();
  FrameListSource source(frames, context);
  // The folder does not exist, so opening the output fails.
  Mp4EncodeRequest r = request(source, "no-such-folder/out.mp4");

  Mp4EncodeResult result = runMp4Encode(r);

  EXPECT_TRUE(result.failed);
  EXPECT_EQ(result.outcome, JobOutcome::Stopped);
  EXPECT_EQ(services.messageTexts(),
            std::vector<std::string>{"error: avio_open() " + r.outputPath +
                                     ": No such file or directory"});
  EXPECT_EQ(contents(), before);
}

TEST_F(FrameListSourceTest, MissingFrameFileShowsReadErrorAndStops) {
  frames.append(makeFrameEntry(image("a.jpg", "-size 401x301 xc:'#ff0000'"), 0.2f));
  frames.append(makeFrameEntry(folder / "gone.jpg", 0.2f));
  frames.append(makeFrameEntry(image("c.jpg", "-size 401x301 xc:'#ff0000'"), 0.2f));
  FrameListSource source(frames, context);
  Mp4EncodeRequest r = request(source, "gone.mp4");

  Mp4EncodeResult result = runMp4Encode(r);

  EXPECT_TRUE(result.failed);
  EXPECT_EQ(result.outcome, JobOutcome::Stopped);
  // The first entry's 0.2 s give five pictures at 40 ms each; the run ends at the second entry, so
  // the third adds none.
  EXPECT_EQ(result.packetsWritten, 5);
  ASSERT_EQ(services.messages().size(), 1u);
  EXPECT_EQ(services.messages()[0].text.rfind("MagickReadImage() 发生错误：", 0), 0u);
  // The unreadable entry stays in the list.
  EXPECT_EQ(frames.count(), 3);
}

}  // namespace
