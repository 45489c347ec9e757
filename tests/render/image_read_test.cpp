// Every image read goes through an open regular file and refuses a picture
// whose header announces more pixels than any camera makes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <iostream>
#include <set>

#include "import/gif_import.h"
#include "platform/app_paths.h"
#include "project/thumbnail.h"
#include "render/gif_export.h"
#include "render/prepare_output.h"
#include "render/render_frame.h"
#include "support/image_fixtures.h"
#include "support/media_fixtures.h"
#include "support/recording_services.h"

namespace {

namespace fs = std::filesystem;

uint32_t crc32Of(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string be32(uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string pngChunk(const std::string& type, const std::string& data) {
  return be32(static_cast<uint32_t>(data.size())) + type + data + be32(crc32Of(type + data));
}

// A valid PNG head announcing width x height, with one row's worth of data:
// a few dozen bytes that would make the library allocate the whole picture.
std::string pngBomb(uint32_t width, uint32_t height) {
  const std::string header = be32(width) + be32(height) + std::string("\x08\x02\x00\x00\x00", 5);
  const std::string data("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9);
  return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
         pngChunk("IDAT", data) + pngChunk("IEND", "");
}

// A JPEG start with a frame header of that size and nothing after it.
std::string jpegBomb(unsigned width, unsigned height) {
  std::string sof{'\xFF', '\xC0', 0, 11, 8, static_cast<char>(height >> 8), static_cast<char>(height),
                  static_cast<char>(width >> 8), static_cast<char>(width), 1, 1, 0x11, 0};
  return std::string("\xFF\xD8", 2) + sof + std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3f\x00", 10);
}

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The pixel cache this process holds on disk and in memory right now.
MagickSizeType cacheInUse() {
  return MagickGetResource(DiskResource) + MagickGetResource(MemoryResource) +
         MagickGetResource(MapResource);
}

class ImageReadTest : public testing::Test {
protected:
  void SetUp() override { startMagickForTests(); }
  RecordingServices recorder;
  std::string folder = makeTestFolder();
  FontFileTable fonts;
};

}  // namespace

TEST_F(ImageReadTest, PixelBombsAreRefusedBeforeTheyAreDecoded) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* size;
  };
  const MagickSizeType before = cacheInUse();
  for (const Case& c : {Case{"bomb.png", pngBomb(60000, 60000), "60000 x 60000"},
                        Case{"wide.png", pngBomb(100000, 2001), "100000 x 2001"},
                        Case{"huge.jpg", jpegBomb(22500, 33300), "22500 x 33300"},
                        Case{"huge.gif", std::string("GIF89a\xff\xff\xff\xff\0\0\0;", 14),
                             "65535 x 65535"}}) {
    const std::string path = folder + "/" + c.name;
    writeBytes(path, c.bytes);
    const auto start = std::chrono::steady_clock::now();
    WandPtr wand = newWand();
    EXPECT_NE(readImage(wand.get(), path), 1) << c.name;
    const std::string why = readFailureText(wand.get(), path);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << c.name << " (" << c.bytes.size() << " bytes) refused in " << seconds << " s\n";
    EXPECT_NE(why.find(path), std::string::npos) << why;
    EXPECT_NE(why.find(c.size), std::string::npos) << why;

    // A frame made from it is refused the same way, with the name and size.
    OutputSettings output;
    output.width = 20;
    output.height = 20;
    auto entry = makeFrameEntry(path, 0.1);
    EXPECT_FALSE(renderFrame(*entry, RenderMode::GifMode, RenderContext{output, fonts}));
    ASSERT_FALSE(recorder.messageTexts().empty());
    EXPECT_NE(recorder.messageTexts().back().find(c.size), std::string::npos);
    EXPECT_EQ(makeThumbnail(path, 82, 82, "host").status, 0) << c.name;
  }
  // No pixel cache was made for any of them.
  EXPECT_LE(cacheInUse(), before);
  // The limit leaves room for any camera's pictures.
  EXPECT_GE(MaxImagePixels, 150000000);
}

namespace {
std::string le16(unsigned v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
std::string le32(uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

// A real JPEG whose frame header announces width x height, behind fill bytes
// and a decoy 1 x 1 frame header where a reader lands that takes "FF FF" for
// a segment.
std::string decoyJpegBomb(const std::string& folder, unsigned width, unsigned height) {
  const std::string small = folder + "/small.jpg";
  if (!runConvert("-size 64x64 plasma: " + small)) std::abort();
  std::string jpeg = fileBytes(small);
  const size_t sof = jpeg.find("\xFF\xC0");
  jpeg[sof + 5] = static_cast<char>(height >> 8), jpeg[sof + 6] = static_cast<char>(height);
  jpeg[sof + 7] = static_cast<char>(width >> 8), jpeg[sof + 8] = static_cast<char>(width);
  std::string body(0x300, 'x');
  body.replace(0x203 - 9, 13, std::string("\xFF\xC0\x00\x0B\x08\x00\x01\x00\x01\x01\x01\x11\x00", 13));
  const std::string app1 = std::string("\xFF\xE1\x03\x02", 4) + body;
  return jpeg.substr(0, 2) + "\xFF\xFF\x01" + app1 + jpeg.substr(2);
}

// A GIF of a 1 x 1 screen whose one frame is width x height.
std::string gifFrameBomb(unsigned width, unsigned height) {
  return "GIF89a" + le16(1) + le16(1) + std::string("\x80\0\0", 3) + std::string(6, '\0') +
         "," + le16(0) + le16(0) + le16(width) + le16(height) + std::string("\0\x02\x02\x4c\x01\0;", 7);
}

// A BMP info header (40 bytes, 24 bits) of width x height and no pixels.
std::string bmpBomb(uint32_t width, uint32_t height) {
  return "BM" + le32(54) + le32(0) + le32(54) + le32(40) + le32(width) + le32(height) + le16(1) +
         le16(24) + std::string(24, '\0');
}
}  // namespace

// The size that counts is the one the decoder will use: fill bytes, a frame
// larger than the screen and 32-bit BMP sizes are all measured as it reads
// them, and each picture is refused before it is decoded.
TEST_F(ImageReadTest, BombsMeasuredTheDecodersWayAreRefused) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* size;
  };
  for (const Case& c : {Case{"decoy.jpg", decoyJpegBomb(folder, 20000, 20000), "20000 x 20000"},
                        Case{"frame.gif", gifFrameBomb(20000, 20000), "20000 x 20000"},
                        Case{"wide.bmp", bmpBomb(100001, 2001), "100001 x 2001"}}) {
    const std::string path = folder + "/" + c.name;
    writeBytes(path, c.bytes);
    const MagickSizeType before = cacheInUse();
    WandPtr wand = newWand();
    const int read = readImage(wand.get(), path);
    // Measured while the wand still holds whatever the read made.
    EXPECT_LT(cacheInUse() - std::min(before, cacheInUse()), 50u * 1024 * 1024) << c.name;
    EXPECT_NE(read, 1) << c.name;
    const std::string why = readFailureText(wand.get(), path);
    EXPECT_NE(why.find(path), std::string::npos) << why;
    EXPECT_NE(why.find(c.size), std::string::npos) << c.name << ": " << why;
  }
}

// Named "@list.png", the library would take a name as a list of files to
// read; each read goes through the open file instead.
TEST_F(ImageReadTest, NamesThatLookLikeInstructionsAreReadAsFiles) {
  const std::string cwd = fs::current_path();
  fs::current_path(folder);
  struct Back {
    std::string to;
    ~Back() { fs::current_path(to); }
  } back{cwd};
  // The library's own tool refuses such names too: made plain, then renamed.
  ASSERT_TRUE(runConvert("-size 20x20 xc:red frame.png"));
  ASSERT_TRUE(runConvert("-size 4x4 xc:blue logo.png"));
  ASSERT_TRUE(runConvert("-delay 10 -size 8x8 xc:red xc:lime anim.gif"));
  for (const char* name : {"frame.png", "logo.png", "anim.gif"})
    fs::rename(name, std::string("@") + name);

  WandPtr wand = newWand();
  ASSERT_EQ(readImage(wand.get(), "@frame.png"), 1);
  EXPECT_EQ(MagickGetImageWidth(wand.get()), 20u);

  OutputSettings output;
  output.width = 20;
  output.height = 20;
  output.logoEnabled = true;
  output.logoPath = "@logo.png";
  output.logoPosition = 0;
  FrameList frames;
  frames.append(makeFrameEntry("@frame.png", 0.1));
  ASSERT_EQ(prepareOutput(output, frames), PrepareResult::Ready);
  WandPtr frame = renderFrame(*frames.at(0), RenderMode::GifMode, RenderContext{output, fonts});
  ASSERT_TRUE(frame);
  EXPECT_GT(pixelAt(frame.get(), 1, 1).blue, 60000);  // the logo
  EXPECT_GT(pixelAt(frame.get(), 10, 10).red, 60000);  // the frame
  EXPECT_EQ(makeThumbnail("@frame.png", 82, 82, "host").status, 1);

  appPaths().workFolder = folder;
  TestProject project;
  GifImportResult imported = importGifFrames(project.context, -1, "@anim.gif");
  EXPECT_TRUE(imported.readOk);
  EXPECT_EQ(imported.added, 2);
  EXPECT_TRUE(recorder.messages().empty()) << recorder.messageTexts()[0];
}

// A frame file swapped for a pipe after it was added never blocks the export.
TEST_F(ImageReadTest, FrameReplacedByAFifoIsRefusedWithoutWaiting) {
  const std::string path = folder + "/f.png";
  ASSERT_TRUE(runConvert("-size 8x8 xc:red '" + path + "'"));
  FrameList frames;
  frames.append(makeFrameEntry(path, 0.1));
  fs::remove(path);
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  OutputSettings output;
  output.width = 8;
  output.height = 8;
  WandPtr wand = newWand();
  EXPECT_NE(readImage(wand.get(), path), 1);
  EXPECT_EQ(readFailureText(wand.get(), path), path + ": 不是普通文件");
  class Sink : public ProgressSink {
    void setRange(int) override {}
    void setText(const std::string&) override {}
    void setPosition(int) override {}
    void setStopEnabled(bool) override {}
    void complete(JobOutcome) override {}
  } sink;
  StopFlag stop{0};
  EXPECT_EQ(runGifExport(frames, RenderContext{output, fonts}, folder + "/out.gif", sink, stop),
            JobOutcome::Stopped);
  ASSERT_FALSE(recorder.messageTexts().empty());
  EXPECT_NE(recorder.messageTexts().back().find(path + ": 不是普通文件"), std::string::npos)
      << recorder.messageTexts().back();
}

// A JPEG cut before its pixels used to pass as read and fail later as
// "错误：unknown": its read fails, with the path and the decoder's reason.
TEST_F(ImageReadTest, JpegCutBeforeItsPixelsFailsWithThePathAndTheReason) {
  const std::string full = folder + "/full.jpg";
  ASSERT_TRUE(runConvert("-size 64x48 plasma: -quality 90 '" + full + "'"));
  std::string bytes;
  {
    WandPtr wand = newWand();
    ASSERT_EQ(readImage(wand.get(), full), 1);
  }
  FILE* in = std::fopen(full.c_str(), "rb");
  ASSERT_TRUE(in);
  char buffer[200];
  bytes.assign(buffer, std::fread(buffer, 1, sizeof buffer, in));
  std::fclose(in);
  const std::string cut = folder + "/cut.jpg";
  writeBytes(cut, bytes);
  OutputSettings output;
  output.width = 64;
  output.height = 48;
  auto entry = makeFrameEntry(cut, 0.1);
  EXPECT_FALSE(renderFrame(*entry, RenderMode::GifMode, RenderContext{output, fonts}));
  ASSERT_EQ(recorder.messageTexts().size(), 1u);
  const std::string text = recorder.messageTexts()[0];
  EXPECT_EQ(text.rfind("MagickReadImage() 发生错误：", 0), 0u) << text;
  EXPECT_NE(text.find(cut + ": "), std::string::npos) << text;
  EXPECT_EQ(text.find("unknown\n"), std::string::npos) << text;
}
