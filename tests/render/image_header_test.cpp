#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sys/stat.h>

#include "image/image.h"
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
  // A pipe has no header to read; opening it must not wait for a writer.
  ASSERT_EQ(mkfifo(path("pipe.png").c_str(), 0600), 0);
  EXPECT_FALSE(readImageHeader(path("pipe.png")).ok);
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

  // A core (OS/2) header, 12 bytes long, holds 16-bit sizes; the decoder
  // reads them so, whatever the bytes after them say.
  std::string core(32, '\0');
  core[0] = 'B';
  core[1] = 'M';
  core[2] = 32;
  core[14] = 12;    // header size: core
  core[18] = 5;     // width 5 (16-bit)
  core[20] = 3;     // height 3 (16-bit)
  core[21] = 0x7F;  // and 0x7F03 as a 16-bit height
  writeBytes(path("core.bmp"), core);
  header = readImageHeader(path("core.bmp"));
  EXPECT_TRUE(header.ok);
  EXPECT_EQ(header.width, 5);
  EXPECT_EQ(header.height, 3 + 0x7F00);
}

namespace {
std::string be32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}
std::string le32(uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
          static_cast<char>(v >> 24)};
}
// The first 32 bytes of a PNG: signature, IHDR length and type, sizes.
std::string pngHead(uint32_t width, uint32_t height) {
  return std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) + be32(width) + be32(height) +
         std::string(8, '\0');
}
// A BMP header with the given size fields (file size at 2, sizes at 18, 22).
std::string bmpHead(uint32_t fileSize, uint32_t width, uint32_t height) {
  return "BM" + le32(fileSize) + std::string(12, '\0') + le32(width) + le32(height) +
         std::string(28, '\0');
}
std::string jpegSegment(unsigned char marker, const std::string& body) {
  const size_t length = body.size() + 2;
  return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(length >> 8),
                     static_cast<char>(length)} +
         body;
}
// A frame header body: precision, height, width, one component.
std::string frameBody(unsigned height, unsigned width) {
  return std::string{8, static_cast<char>(height >> 8), static_cast<char>(height),
                     static_cast<char>(width >> 8), static_cast<char>(width), 1, 1, 0x11, 0};
}
}  // namespace

TEST_F(ImageHeaderTest, SizeFieldsByTheRulesOfEachFormat) {
  const std::string soi("\xFF\xD8", 2);
  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
    int width, height;
    long long size;  // -1: the file's length
  };
  for (const Case& c : {
           // PNG: the whole 32-bit sizes count, as the decoder reads them.
           Case{"big.png", pngHead(0x00010005, 0x00020007), true, 0x10005, 0x20007, -1},
           Case{"wide.png", pngHead(0x00010000, 10), true, 0x10000, 10, -1},
           Case{"tall.png", pngHead(10, 0x00030000), true, 10, 0x30000, -1},
           Case{"vast.png", pngHead(0xFFFFFFFF, 1), true, 0x7FFFFFFF, 1, -1},  // saturated
           // BMP: the 32-bit sizes of every header but the core one, with the header's file size.
           Case{"limit.bmp", bmpHead(77, 100000, 5), true, 100000, 5, 77},
           Case{"over.bmp", bmpHead(77, 100001, 5), true, 100001, 5, 77},
           Case{"overheight.bmp", bmpHead(77, 7, 100001), true, 7, 100001, 77},
           Case{"nosize.bmp", bmpHead(0, 7, 5), false, 0, 0, 0},
           Case{"negsize.bmp", bmpHead(0xFFFFFFFF, 7, 5), false, 0, 0, 0},
           Case{"nowidth.bmp", bmpHead(77, 0, 5), false, 0, 0, 0},
           Case{"noheight.bmp", bmpHead(77, 7, 0), false, 0, 0, 0},
           // JPEG: every frame header counts, the largest wins (a second one
           // makes the decoder fail, so no real file has two).
           Case{"sof2.jpg",
                soi + jpegSegment(0xC1, frameBody(1, 1)) + jpegSegment(0xC3, frameBody(2, 2)) +
                    jpegSegment(0xC4, std::string(3, '\0')) + jpegSegment(0xC2, frameBody(45, 123)),
                true, 123, 45, -1},
           Case{"sof0.jpg", soi + jpegSegment(0xC0, frameBody(300, 2)), true, 2, 300, -1},
           Case{"noheight.jpg", soi + jpegSegment(0xC0, frameBody(0, 20)), false, 0, 0, 0},
           Case{"nowidth.jpg", soi + jpegSegment(0xC0, frameBody(20, 0)), false, 0, 0, 0},
       }) {
    writeBytes(path(c.name), c.bytes);
    ImageHeader header = readImageHeader(path(c.name));
    EXPECT_EQ(header.ok, c.ok) << c.name;
    if (!c.ok) continue;
    EXPECT_EQ(header.width, c.width) << c.name;
    EXPECT_EQ(header.height, c.height) << c.name;
    EXPECT_EQ(header.size, c.size < 0 ? static_cast<long long>(c.bytes.size()) : c.size) << c.name;
  }
}

// The canvas of "以第1张图片尺寸为准" comes from the header reader and the
// picture from the decoder: the two agree on every EXIF integer type of the
// orientation tag, in either byte order.
TEST_F(ImageHeaderTest, HeaderAndDecoderAgreeOnEveryOrientationType) {
  for (int type : {1, 3, 4, 6, 8, 9}) {
    for (bool little : {false, true}) {
      for (int orientation : {1, 3, 6, 8}) {
        const std::string name = "t" + std::to_string(type) + (little ? "l" : "b") +
                                 std::to_string(orientation) + ".jpg";
        const std::string file = makeOrientedJpeg(folder, name, 40, 60, orientation, type, little);
        const ImageHeader header = readImageHeader(file);
        WandPtr wand = newWand();
        ASSERT_EQ(readImage(wand.get(), file), 1) << name;
        ASSERT_TRUE(header.ok) << name;
        EXPECT_EQ(header.orientation, orientation) << name;
        EXPECT_EQ(header.width, static_cast<int>(MagickGetImageWidth(wand.get()))) << name;
        EXPECT_EQ(header.height, static_cast<int>(MagickGetImageHeight(wand.get()))) << name;
        EXPECT_EQ(header.width, 40) << name;
        EXPECT_TRUE(looksUpright(wand.get())) << name;
      }
    }
  }
}

namespace {
std::string withFirstReplaced(std::string bytes, const std::string& what, const std::string& by) {
  const size_t at = bytes.find(what);
  if (at == std::string::npos) std::abort();
  return bytes.replace(at, what.size(), by);
}
// An APP1 segment with a decoy frame header of 1 x 1 at the place a reader
// lands on when it takes the fill bytes "FF FF" for a segment of length 0x01FF.
std::string decoySegment() {
  std::string body(0x300, 'x');
  body.replace(0x203 - 9, 13, std::string("\xFF\xC0\x00\x0B\x08\x00\x01\x00\x01\x01\x01\x11\x00", 13));
  return jpegSegment(0xE1, body);
}
}  // namespace

// Bytes that each decoder reads its own way: the header reader finds the size
// the library's own header read finds, for real files with crafted heads.
TEST_F(ImageHeaderTest, CraftedHeadersGiveTheDecodersSize) {
  ASSERT_TRUE(runConvert("-size 300x200 plasma: -quality 80 " + path("base.jpg")));
  ASSERT_TRUE(runConvert("-size 30x20 xc:red " + path("base.gif")));
  ASSERT_TRUE(runConvert("-size 30x20 xc:red " + path("base.png")));
  ASSERT_TRUE(runConvert("-size 30x20 xc:red bmp3:" + path("base.bmp")));
  ASSERT_TRUE(runConvert("-size 30x20 xc:red bmp2:" + path("core.bmp")));  // OS/2 header
  const std::string jpeg = fileBytes(path("base.jpg"));
  const std::string soi = jpeg.substr(0, 2), rest = jpeg.substr(2);
  const std::string sof0("\xFF\xC0", 2);
  std::string gif = fileBytes(path("base.gif"));
  gif[6] = 10, gif[7] = 0, gif[8] = 10, gif[9] = 0;  // a 10 x 10 screen under a 30 x 20 frame
  struct Case {
    const char* name;
    std::string bytes;
    int width, height;
  };
  for (const Case& c : {
           Case{"fill.jpg", soi + "\xFF\xFF\xFF" + rest, 300, 200},
           Case{"fillsof.jpg", withFirstReplaced(jpeg, sof0, "\xFF\xFF\xFF\xC0"), 300, 200},
           Case{"standalone.jpg", soi + "\xFF\xD0\xFF\x01" + rest, 300, 200},
           Case{"stuffed.jpg", soi + std::string("\xFF\x00", 2) + rest, 300, 200},
           Case{"decoy.jpg", soi + "\xFF\xFF\x01" + decoySegment() + rest, 300, 200},
           Case{"sof1.jpg", withFirstReplaced(jpeg, sof0, "\xFF\xC1"), 300, 200},
           Case{"screen.gif", gif, 30, 20},
           // A code size the decoder refuses leaves the data unread: the
           // decoder scans on and finds a second, larger frame inside it.
           Case{"codesize.gif",
                std::string("GIF89a\x02\x00\x02\x00\x00\x00\x00,\0\0\0\0\x02\0\x02\0\0\x47", 24) +
                    std::string("\x05,\0\0\0\0", 6) + std::string("\x2c\x01\xc8\x00\x00\x02\x02\x4c\x01\x00;", 11),
                300, 200},
           Case{"base.png", fileBytes(path("base.png")), 30, 20},
           Case{"base.bmp", fileBytes(path("base.bmp")), 30, 20},
           Case{"core.bmp", fileBytes(path("core.bmp")), 30, 20},
       }) {
    writeBytes(path(c.name), c.bytes);
    const ImageHeader header = readImageHeader(path(c.name));
    const PictureSize pinged = pingImageSize(path(c.name));
    ASSERT_TRUE(pinged.ok) << c.name;
    EXPECT_EQ(pinged.width, c.width) << c.name;
    EXPECT_EQ(pinged.height, c.height) << c.name;
    ASSERT_TRUE(header.ok) << c.name;
    EXPECT_EQ(header.width, c.width) << c.name;
    EXPECT_EQ(header.height, c.height) << c.name;
  }
}
