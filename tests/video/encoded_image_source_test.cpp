#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/recording_services.h"
#include "video/mp4_test_support.h"

namespace {

// A 64 x 64 gradient, so that the colour count is visible, encoded as
// `format` at `quality` (0: the library's own).
EncodedImage gradientBlob(const char* format, size_t quality) {
  // Drawn row by row: the program's policy lets the library decode only the
  // program's own formats, not its built-in "gradient:" pictures.
  std::vector<unsigned char> rgb;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      rgb.push_back(static_cast<unsigned char>(255 - y * 255 / 63));
      rgb.push_back(0);
      rgb.push_back(static_cast<unsigned char>(y * 255 / 63));
    }
  WandPtr wand = newWand();
  MagickConstituteImage(wand.get(), 64, 64, "RGB", CharPixel, rgb.data());
  MagickSetImageFormat(wand.get(), format);
  if (quality) MagickSetImageCompressionQuality(wand.get(), quality);
  size_t size = 0;
  unsigned char* bytes = MagickGetImageBlob(wand.get(), &size);
  EncodedImage blob(bytes, bytes + size);
  MagickRelinquishMemory(bytes);
  return blob;
}

struct PrepareCase {
  const char* name;
  const char* format;
  size_t quality;
  int colourCount;
  size_t expectedQuality;
  size_t mostColours;  // 0: more than 2
};
void PrintTo(const PrepareCase& c, std::ostream* out) { *out << c.name; }

class EncodedImageSourceTest : public testing::TestWithParam<PrepareCase> {
protected:
  EncodedImageSourceTest() { quietLibraries(); }
  RecordingServices services;
};

// A recorded frame is read from its bytes, reduced to the dialog's colour
// count when one is chosen, and a frame that is not JPEG gets JPEG quality
// 91; a JPEG frame keeps its own quality.
TEST_P(EncodedImageSourceTest, PreparesFrameForJpeg) {
  const PrepareCase& c = GetParam();
  std::vector<EncodedImage> images = {gradientBlob(c.format, c.quality)};
  EncodedImageSource source(images, 0.1, c.colourCount);

  WandPtr frame = source.prepareFrame(0);

  ASSERT_TRUE(frame);
  EXPECT_EQ(MagickGetImageCompressionQuality(frame.get()), c.expectedQuality);
  const size_t colours = MagickGetImageColors(frame.get());
  if (c.mostColours) EXPECT_LE(colours, c.mostColours);
  else EXPECT_GT(colours, 2u);
  EXPECT_TRUE(services.messages().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Frames, EncodedImageSourceTest,
    testing::Values(PrepareCase{"PngGetsQuality91", "PNG", 0, 0, 91, 0},
                    PrepareCase{"JpegKeepsItsQuality", "JPEG", 60, 0, 60, 0},
                    PrepareCase{"PngReducedToTwoColours", "PNG", 0, 2, 91, 2},
                    PrepareCase{"JpegReducedToFourColours", "JPEG", 80, 4, 80, 4}),
    [](const testing::TestParamInfo<PrepareCase>& info) { return info.param.name; });

}  // namespace
