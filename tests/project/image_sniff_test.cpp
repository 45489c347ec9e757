/*
 * Checks that sniffImageFile tells image kinds apart by their bytes, using small files put
 * together in memory. The GIF pieces are constants joined in different orders; gif87 makes a
 * GIF87a file of a run of them, and the fixture writes the bytes to a numbered file in a test
 * folder and sniffs that. For a GIF the signature is not enough: the blocks must be known and
 * complete, and the number of images decides between still and animated.
 */
#include <gtest/gtest.h>

#include "project/image_sniff.h"
#include "support/image_fixtures.h"

namespace {
// A 1 x 1 GIF with a two-colour global table, built block by block.
const std::string ScreenGif89 = std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13) +
                                std::string("\x00\x00\x00\xff\xff\xff", 6);
// The lengths are given because the blocks hold zero bytes, at which a plain literal would end.
const std::string Control = std::string("\x21\xf9\x04\x00\x07\x00\x00\x00", 8);
const std::string ImageBlock = std::string("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00", 15);
// Split after 03, because a, b and c are hex digits and would be taken into the escape.
const std::string Comment = std::string("\x21\xfe\x03" "abc\x00", 7);
const std::string Netscape =
    std::string("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);

std::string gif87(const std::string& body) {
  std::string gif = ScreenGif89 + body + ";";
  gif[4] = '7';
  return gif;
}

class SniffTest : public ::testing::Test {
protected:
  int sniffBytes(const std::string& bytes) {
    std::string path = folder + "/f" + std::to_string(++n);
    writeBytes(path, bytes);
    return sniffImageFile(path);
  }
  std::string folder = makeTestFolder();
  int n = 0;
};
}  // namespace

TEST_F(SniffTest, KindsBySignature) {
  struct Case {
    const char* what;
    std::string bytes;
    int expected;
  };
  const Case cases[] = {
      {"GIF87a with two images is a still image", gif87(ImageBlock + ImageBlock), SniffStillGif},
      {"GIF89a with one image", ScreenGif89 + Netscape + Comment + Control + ImageBlock + ";", SniffStillGif},
      {"GIF89a with two images", ScreenGif89 + Netscape + Control + ImageBlock + Control + ImageBlock + ";",
       SniffAnimatedGif},
      {"PNG signature", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(20, '\0'), SniffPng},
      {"JPEG signature", std::string("\xff\xd8\xff\xe0", 4), SniffJpeg},
      {"BMP signature", "BM" + std::string(20, '\0'), SniffBmp},
      {"text", "hello, this is text\n", SniffUnrecognised},
      {"empty file", "", SniffUnrecognised},
      {"one byte", "B", SniffUnrecognised},
      {"GIF with an unknown block", ScreenGif89 + "x", SniffUnrecognised},
      {"sub-block longer than the file", ScreenGif89 + "\x21\xfe\xff" + "ab", SniffUnrecognised},
  };
  for (const Case& c : cases) EXPECT_EQ(sniffBytes(c.bytes), c.expected) << c.what;
}

TEST_F(SniffTest, GifCutAnywhereEndsUnrecognised) {
  // Cut inside every block, including inside the extension sub-blocks.
  std::string whole = ScreenGif89 + Netscape + Comment + Control + ImageBlock + ";";
  ASSERT_EQ(sniffBytes(whole), SniffStillGif);
  // The longest cut keeps 68 of the 69 bytes and loses just the closing semicolon, yet must be
  // refused too.
  for (size_t length = 0; length < whole.size(); ++length)
    EXPECT_EQ(sniffBytes(whole.substr(0, length)), SniffUnrecognised) << "cut at " << length;
}

TEST_F(SniffTest, MissingFileCannotOpen) {
  EXPECT_EQ(sniffImageFile(folder + "/absent.png"), SniffCannotOpen);
}
