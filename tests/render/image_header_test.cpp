#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "render/image.h"
#include "support/image_fixtures.h"

namespace {

class ImageHeaderTest : public ::testing::Test {
protected:
  void SetUp() override {
    startMagickForTests();
    folder = makeTestFolder();
  }
  std::string path(const std::string& name) const { return folder + "/" + name; }
  std::string folder;
};

std::string fileBytes(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  std::string bytes;
  char buffer[4096];
  size_t n;
  while (file && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
  if (file) std::fclose(file);
  return bytes;
}

}  // namespace

TEST_F(ImageHeaderTest, ReadsEachFormatsSize) {
  struct Case {
    const char* file;
    const char* extra;
    const char* format;
  };
  for (const Case& c : {Case{"a.png", "", "PNG"}, Case{"a.gif", "", "GIF"},
                        Case{"a.jpg", "", "JPEG"},
                        Case{"p.jpg", "-interlace JPEG", "JPEG"},  // progressive: SOF2
                        Case{"a.bmp", "", "BMP"}}) {
    ASSERT_TRUE(runConvert("-size 123x45 xc:orange " + std::string(c.extra) + " " + path(c.file)));
    ImageHeader header = readImageHeader(path(c.file));
    EXPECT_TRUE(header.ok) << c.file;
    EXPECT_EQ(header.format, c.format) << c.file;
    EXPECT_EQ(header.width, 123) << c.file;
    EXPECT_EQ(header.height, 45) << c.file;
    EXPECT_EQ(header.size, static_cast<long long>(fileBytes(path(c.file)).size())) << c.file;
  }
}

TEST_F(ImageHeaderTest, JpegWithExifBeforeTheFrameHeader) {
  // The frame header comes after an application segment; the walk skips it.
  ASSERT_TRUE(runConvert("-size 31x17 xc:red -set comment hello " + path("c.jpg")));
  ImageHeader header = readImageHeader(path("c.jpg"));
  EXPECT_TRUE(header.ok);
  EXPECT_EQ(header.width, 31);
  EXPECT_EQ(header.height, 17);
}

TEST_F(ImageHeaderTest, DamagedFilesFailWithoutReadingPastTheEnd) {
  ASSERT_TRUE(runConvert("-size 64x64 xc:red " + path("whole.jpg")));
  ASSERT_TRUE(runConvert("-size 64x64 xc:red " + path("whole.png")));
  std::string jpeg = fileBytes(path("whole.jpg"));
  std::string png = fileBytes(path("whole.png"));
  struct Case {
    const char* name;
    std::string bytes;
  };
  for (const Case& c : {
           Case{"empty.png", ""},
           Case{"text.png", "this is only text, named .png"},
           Case{"one.jpg", "\xFF"},
           Case{"short.png", png.substr(0, 20)},
           Case{"short.gif", "GIF89a\x10"},
           Case{"short.bmp", "BM\x10\x00\x00\x00"},
           Case{"cut.jpg", jpeg.substr(0, 4)},
           Case{"soi.jpg", "\xFF\xD8"},
           // A segment of length 0 would make a walk stand still.
           Case{"zero.jpg", std::string("\xFF\xD8\xFF\xE0\x00\x00", 6) + std::string(64, '\0')},
           // A length that points past the end of the file.
           Case{"long.jpg", std::string("\xFF\xD8\xFF\xE0\xFF\xF0", 6) + std::string(16, '\0')},
           // A marker without its 0xFF.
           Case{"nomark.jpg", std::string("\xFF\xD8\x00\xC0\x00\x11", 6) + std::string(32, '\x01')},
           // Frame header cut before its size.
           Case{"sof.jpg", std::string("\xFF\xD8\xFF\xC0\x00\x11\x08\x00", 8)},
           Case{"zero-size.gif", std::string("GIF89a\x00\x00\x05\x00", 10) + std::string(20, '\0')},
       }) {
    writeBytes(path(c.name), c.bytes);
    EXPECT_FALSE(readImageHeader(path(c.name)).ok) << c.name;
  }
  EXPECT_FALSE(readImageHeader(path("missing.png")).ok);
  EXPECT_FALSE(readImageHeader(folder).ok);
}

TEST_F(ImageHeaderTest, BmpSizesAreAbsoluteAndFileSizeComesFromTheHeader) {
  // A top-down BMP stores a negative height.
  std::string bmp(54, '\0');
  bmp[0] = 'B';
  bmp[1] = 'M';
  bmp[2] = 54;  // file size field
  bmp[18] = 7;  // width 7
  int32_t height = -9;
  std::memcpy(&bmp[22], &height, 4);
  writeBytes(path("topdown.bmp"), bmp);
  ImageHeader header = readImageHeader(path("topdown.bmp"));
  EXPECT_TRUE(header.ok);
  EXPECT_EQ(header.width, 7);
  EXPECT_EQ(header.height, 9);
  EXPECT_EQ(header.size, 54);

  // Sizes above 100000 are read as the 16-bit fields of an OS/2 header.
  std::string core(32, '\0');
  core[0] = 'B';
  core[1] = 'M';
  core[2] = 32;
  core[18] = 5;     // width 5 (16-bit)
  core[20] = 3;     // height 3 (16-bit)
  core[21] = 0x7F;  // makes the 32-bit width 0x7F030005
  writeBytes(path("core.bmp"), core);
  header = readImageHeader(path("core.bmp"));
  EXPECT_TRUE(header.ok);
  EXPECT_EQ(header.width, 5);
  EXPECT_EQ(header.height, 3 + 0x7F00);
}
