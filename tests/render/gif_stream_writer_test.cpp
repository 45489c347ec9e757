/*
 * Compares a GIF written one frame at a time with the file ImageMagick writes from the same frames
 * as a whole sequence; the two must match byte for byte. Small palette frames with varied sizes,
 * offsets, delays and disposal are generated, sent through both writers into a temporary folder
 * and read back. A second test checks that a failed write is reported by the append call itself.
 */
#include "render/gif_stream_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/text.h"
#include "image/wand.h"
#include "support/image_fixtures.h"

namespace {

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Frame i of a small animation: palette images of different colours and
// sizes, some with transparency, at offsets on a 32x24 canvas.
WandPtr paletteFrame(const std::string& folder, int i) {
  const std::string path = folder + format("/frame%d.png", i);
  const char* const looks[] = {"-seed 7 plasma:red-blue", "xc:white", "gradient:green-yellow",
                               "xc:none -fill red -draw 'rectangle 2,2 8,8'"};
  const int width = 32 - 6 * (i % 3), height = 24 - 4 * (i % 2);
  EXPECT_TRUE(runConvert(format("-size %dx%d %s '%s'", width, height, looks[i % 4], path.c_str())));
  WandPtr frame = newWand();
  EXPECT_TRUE(MagickReadImage(frame.get(), path.c_str()));
  // Colour limits differ per frame (16, 56, 256, 136, 176 for frames 0 to 4), so palette sizes
  // vary, up to the 256 entries a GIF palette can hold.
  MagickQuantizeImage(frame.get(), i == 2 ? 256 : 16 + 40 * i, RGBColorspace, 0, MagickFalse,
                      MagickFalse);
  MagickSetImagePage(frame.get(), 32, 24, i * 2, i % 3);
  MagickSetImageDelay(frame.get(), static_cast<size_t>(5 + i));
  MagickSetImageDispose(frame.get(), i % 2 ? BackgroundDispose : NoneDispose);
  // Replaces the PNG format and path that reading the source image left on the frame.
  MagickSetImageFormat(frame.get(), "GIF");
  MagickSetImageFilename(frame.get(), "");
  return frame;
}

class GifStreamWriterTest : public ::testing::Test {
protected:
  void SetUp() override {
    startMagickForTests();
    folder = makeTestFolder();
  }

  // The loop count is set on the first frame only. count must be at least 1, since front() on an
  // empty vector is undefined.
  std::vector<WandPtr> frames(int count, const char* loop) {
    std::vector<WandPtr> made;
    for (int i = 0; i < count; ++i) made.push_back(paletteFrame(folder, i));
    MagickSetImageProperty(made.front().get(), "loop", loop);
    return made;
  }

  // The whole sequence through the library's own writer.
  std::string libraryFile(const std::vector<WandPtr>& sequence) {
    WandPtr all = newWand();
    for (const WandPtr& frame : sequence) MagickAddImage(all.get(), frame.get());
    MagickSetFormat(all.get(), "gif");
    MagickResetIterator(all.get());
    const std::string path = folder + "/library.gif";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_TRUE(MagickWriteImagesFile(all.get(), file));
    std::fclose(file);
    return fileBytes(path);
  }

  // The writer is told the frame count up front, takes the frames in order and is finished once
  // after the last; an empty string means success. The caller closes the file, and must do so
  // before reading it back, because buffered bytes may not have reached it yet.
  std::string streamedFile(const std::vector<WandPtr>& sequence) {
    const std::string path = folder + "/streamed.gif";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    GifStreamWriter writer(file, static_cast<int>(sequence.size()));
    for (const WandPtr& frame : sequence) EXPECT_EQ(writer.append(frame.get()), "");
    EXPECT_EQ(writer.finish(), "");
    std::fclose(file);
    return fileBytes(path);
  }

  std::string folder;
};

TEST_F(GifStreamWriterTest, WritesTheBytesOfTheLibrarysWholeSequence) {
  struct Case { int count; const char* loop; };
  for (const Case& c : {Case{5, "0"}, Case{4, "3"}, Case{3, "1"}, Case{1, "0"}}) {
    // Frames are built afresh for each writer, so nothing one does to them can affect the other.
    const std::string expected = libraryFile(frames(c.count, c.loop));
    // Keeps two empty or truncated files from passing as equal.
    ASSERT_GT(expected.size(), 100u);
    // Comparing inside EXPECT_TRUE keeps binary file contents out of the failure output.
    EXPECT_TRUE(streamedFile(frames(c.count, c.loop)) == expected)
        << c.count << " frames, loop " << c.loop;
  }
}

TEST_F(GifStreamWriterTest, AFullFileFailsWithoutClaimingSuccess) {
  // On Linux, writes to this device fail as if the disk were full.
  std::FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  // Without buffering the error surfaces during append; otherwise a small frame could sit in
  // memory until fclose. This has to come before any output on the stream.
  std::setvbuf(full, nullptr, _IONBF, 0);
  GifStreamWriter writer(full, 2);
  std::vector<WandPtr> sequence = frames(2, "0");
  EXPECT_NE(writer.append(sequence[0].get()), "");
  std::fclose(full);
}

}  // namespace
