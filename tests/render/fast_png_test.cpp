// Frame files through the fast PNG writer hold the picture pixel for pixel,
// with and without alpha, and a failed write says so.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "image/fast_png.h"
#include "image/image.h"
#include "support/image_fixtures.h"

namespace {
// Exports one byte per channel, row by row, with as many channels as the string has letters: 37 x
// 23 in "RGBA" gives 3404 bytes, in "RGB" 2553.
std::vector<uint8_t> pixelsOf(MagickWand* wand, const char* channels) {
  const size_t width = MagickGetImageWidth(wand), height = MagickGetImageHeight(wand);
  std::vector<uint8_t> pixels(width * height * std::char_traits<char>::length(channels));
  MagickExportImagePixels(wand, 0, 0, width, height, channels, CharPixel, pixels.data());
  return pixels;
}

// A picture whose every pixel differs: a gradient in x, another in y.
WandPtr gradient(int width, int height, bool alpha) {
  // The casts keep only the low eight bits, so the ramps start over: x = 37 gives 259, stored as
  // 3. With alpha, column 0 is fully transparent, and its colours must survive the round trip too.
  std::vector<uint8_t> rgba;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      rgba.insert(rgba.end(), {static_cast<uint8_t>(x * 7), static_cast<uint8_t>(y * 5),
                               static_cast<uint8_t>((x + y) * 3), static_cast<uint8_t>(alpha ? x * 11 : 255)});
  WandPtr wand = newWand();
  MagickConstituteImage(wand.get(), static_cast<size_t>(width), static_cast<size_t>(height), "RGBA",
                        CharPixel, rgba.data());
  // Alpha bytes of 255 alone would leave the channel switched on, so it is turned off for the
  // picture to count as one without alpha.
  if (!alpha) MagickSetImageAlphaChannel(wand.get(), DeactivateAlphaChannel);
  return wand;
}
}  // namespace

TEST(FastPng, WritesThePicturePixelForPixel) {
  startMagickForTests();
  const std::string folder = makeTestFolder();
  for (bool alpha : {false, true}) {
    // The sizes run from a single pixel through odd widths to a very wide and a very tall picture.
    for (auto [width, height] : {std::pair{1, 1}, std::pair{37, 23}, std::pair{400, 3}, std::pair{61, 1100}}) {
      WandPtr picture = gradient(width, height, alpha);
      const std::string path = folder + "/frame.png";
      // Every round reuses the same path. O_TRUNC clears the earlier picture, whose tail could
      // otherwise remain behind a shorter new one.
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ASSERT_GE(fd, 0);
      ASSERT_TRUE(writeFastPng(picture.get(), fd)) << width << "x" << height;
      ::close(fd);
      ImageHeader header = readImageHeader(path);
      EXPECT_TRUE(header.ok);
      EXPECT_EQ(header.format, "PNG");
      WandPtr back = newWand();
      ASSERT_EQ(readImage(back.get(), path), 1);
      ASSERT_EQ(MagickGetImageWidth(back.get()), static_cast<size_t>(width));
      ASSERT_EQ(MagickGetImageHeight(back.get()), static_cast<size_t>(height));
      // The file must also keep whether there is an alpha channel at all; equal colours alone
      // would not show that.
      EXPECT_EQ(MagickGetImageAlphaChannel(back.get()) == MagickTrue, alpha);
      const char* channels = alpha ? "RGBA" : "RGB";
      EXPECT_TRUE(pixelsOf(back.get(), channels) == pixelsOf(picture.get(), channels))
          << width << "x" << height << (alpha ? " with alpha" : "");
    }
  }
}

TEST(FastPng, AFailedWriteSaysWhy) {
  startMagickForTests();
  WandPtr picture = gradient(8, 8, false);
  // Writing to a descriptor opened only for reading fails with EBADF, whatever the user's rights
  // are.
  const int fd = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  // Cleared first, so that a value left by an earlier call cannot pass for the writer's. It is
  // checked before close, which may change it.
  errno = 0;
  EXPECT_FALSE(writeFastPng(picture.get(), fd));
  EXPECT_EQ(errno, EBADF);
  ::close(fd);
}
