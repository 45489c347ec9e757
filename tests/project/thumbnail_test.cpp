/*
 * Checks makeThumbnail by looking at the pixels it returns: where the picture lies, what surrounds
 * it, and what happens to overlays, animations, broken files and turned photos. Sources are plain
 * colours made for the test, so redBox and pixel can tell picture, white box and grey border
 * apart. The last test covers rememberThumbnail, which hands a picture in memory to the next
 * makeThumbnail call for the same path. That call uses it up, and a change to the file makes it
 * void.
 */
#include <gtest/gtest.h>

#include "project/thumbnail.h"
#include "support/image_fixtures.h"
#include "support/media_fixtures.h"
#include "support/recording_services.h"

namespace {
struct Box {
  // Starts inside out, so the first pixel found sets all four edges. If none is found, right stays
  // below left. The edges are inclusive: a width is right - left + 1.
  int left = 1000, top = 1000, right = -1, bottom = -1;
};

// The bounding box of the pure red pixels of a thumbnail.
Box redBox(const Thumbnail& t) {
  Box box;
  for (int y = 0; y < t.height; ++y)
    for (int x = 0; x < t.width; ++x) {
      // Four bytes a pixel, row after row. The cast makes the index arithmetic run in size_t.
      const uint8_t* p = &t.rgba[(static_cast<size_t>(y) * t.width + x) * 4];
      if (p[0] > 240 && p[1] < 15 && p[2] < 15) {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x);
        box.bottom = std::max(box.bottom, y);
      }
    }
  return box;
}

// The pointer leads into the thumbnail's own buffer, so it is good only while that thumbnail
// lives, and x and y must lie inside the image.
const uint8_t* pixel(const Thumbnail& t, int x, int y) {
  return &t.rgba[(static_cast<size_t>(y) * t.width + x) * 4];
}

class ThumbnailTest : public ::testing::Test {
protected:
  void SetUp() override { startMagickForTests(); }
  RecordingServices recorder;
  std::string folder = makeTestFolder();
};
}  // namespace

TEST_F(ThumbnailTest, FitsIntoTheBoxCentredInsideTheBorder) {
  struct Case {
    int width, height;
    Box expected;  // inside the 82 x 82 image: border 1, box 80 x 80
  };
  // 1000 x 500 shrinks to 80 x 40, which leaves 20 rows above it; with the border of 1 the picture
  // covers rows 21 to 60. 40 x 20 already fits and is not enlarged: (80 - 40) / 2 + 1 = 21 on the
  // left, (80 - 20) / 2 + 1 = 31 at the top.
  for (const Case& c : {Case{1000, 500, {1, 21, 80, 60}}, Case{500, 1000, {21, 1, 60, 80}},
                        Case{40, 20, {21, 31, 60, 50}}}) {
    std::string path = makeSolidImage(folder, std::to_string(c.width) + ".png", c.width, c.height, "red");
    ThumbnailResult result = makeThumbnail(path, 82, 82, "host");
    ASSERT_EQ(result.status, 1) << c.width;
    ASSERT_EQ(result.image.width, 82);
    ASSERT_EQ(result.image.height, 82);
    Box box = redBox(result.image);
    EXPECT_EQ(box.left, c.expected.left) << c.width << "x" << c.height;
    EXPECT_EQ(box.top, c.expected.top) << c.width << "x" << c.height;
    EXPECT_EQ(box.right, c.expected.right) << c.width << "x" << c.height;
    EXPECT_EQ(box.bottom, c.expected.bottom) << c.width << "x" << c.height;
    // The border is #d4d0c8, the box around the picture white.
    EXPECT_EQ(pixel(result.image, 0, 0)[0], 0xd4);
    EXPECT_EQ(pixel(result.image, 0, 0)[1], 0xd0);
    EXPECT_EQ(pixel(result.image, 0, 0)[2], 0xc8);
    EXPECT_EQ(pixel(result.image, 81, 40)[0], 0xd4);
  }
  std::string wide = makeSolidImage(folder, "wide.png", 1000, 500, "red");
  ThumbnailResult result = makeThumbnail(wide, 82, 82, "host");
  EXPECT_EQ(pixel(result.image, 40, 10)[0], 255);  // white above the picture
  EXPECT_EQ(pixel(result.image, 40, 10)[1], 255);
}

TEST_F(ThumbnailTest, OverlayLiesOnTopAtItsPlace) {
  std::string path = makeSolidImage(folder, "white.png", 80, 80, "white");
  WandPtr marker = transitionMarkerImage();
  ASSERT_TRUE(marker);
  EXPECT_EQ(MagickGetImageWidth(marker.get()), 16u);
  EXPECT_EQ(MagickGetImageHeight(marker.get()), 16u);
  ThumbnailResult plain = makeThumbnail(path, 82, 82, "host");
  // The offset 1, 0 counts from the box inside the border. The 16 x 16 marker thus covers columns
  // 2 to 17 and rows 1 to 16 of the image, far from the pixel 60, 60 compared below.
  ThumbnailResult marked = makeThumbnail(path, 82, 82, "host", marker.get(), 1, 0);
  ASSERT_EQ(marked.status, 1);
  // The orange badge (marker 3,8 -> box 4,8 -> image 5,9) shows, the far corner is untouched.
  const uint8_t* badge = pixel(marked.image, 5, 9);
  EXPECT_GT(badge[0], 200);
  EXPECT_LT(badge[2], 60);
  EXPECT_EQ(pixel(plain.image, 5, 9)[2], 255);
  EXPECT_EQ(pixel(marked.image, 60, 60)[2], pixel(plain.image, 60, 60)[2]);
}

TEST_F(ThumbnailTest, AnimationIsRefusedAndUndecodableFileIsReported) {
  std::string animation = folder + "/anim.gif";
  ASSERT_TRUE(runConvert("-delay 10 -size 8x8 xc:red xc:blue '" + animation + "'"));
  EXPECT_EQ(makeThumbnail(animation, 82, 82, "host").status, -1);

  std::string broken = folder + "/broken.png";
  // The right signature lets the file pass for a PNG, so the failure comes from decoding what
  // follows it.
  writeBytes(broken, std::string("\x89PNG\r\n\x1a\n", 8) + "not really");
  ThumbnailResult result = makeThumbnail(broken, 82, 82, "example.org");
  // Two failures are kept apart: -1 for an animation, 0 with the unreadable flag for a file that
  // cannot be decoded.
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(result.unreadable);
  ASSERT_EQ(recorder.notices().size(), 1u);
  EXPECT_EQ(recorder.notices()[0].rfind("图片读取失败@生成缩略图：\n\nimage unknown 1094 ", 0), 0u)
      << recorder.notices()[0];
  EXPECT_NE(recorder.notices()[0].find("请进入官方网站(example.org)联系我们的客服。"), std::string::npos);
  // The failure is reported as a notice, not as a message.
  EXPECT_TRUE(recorder.messages().empty());
}

TEST_F(ThumbnailTest, PhotosAreShownUprightByTheirOrientationTag) {
  // 40 x 60 upright; stored turned for 3 (upside down), 6 and 8 (on its side).
  for (int orientation : {1, 3, 6, 8}) {
    std::string path = makeOrientedJpeg(folder, "o" + std::to_string(orientation) + ".jpg", 40,
                                        60, orientation);
    ThumbnailResult result = makeThumbnail(path, 82, 82, "host");
    ASSERT_EQ(result.status, 1) << orientation;
    // The picture stands at 21..60 x 11..70 inside the border and the box.
    Box box{1000, 1000, -1, -1};
    // The border is left out of the scan: its blue value, c8, is exactly 200 and would fail the
    // test for white, so it would count as picture.
    for (int y = 1; y < 81; ++y)
      for (int x = 1; x < 81; ++x) {
        const uint8_t* p = pixel(result.image, x, y);
        if (p[0] > 200 && p[1] > 200 && p[2] > 200) continue;  // the white box
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x);
        box.bottom = std::max(box.bottom, y);
      }
    EXPECT_EQ(box.left, 21) << orientation;
    EXPECT_EQ(box.right, 60) << orientation;
    EXPECT_EQ(box.top, 11) << orientation;
    EXPECT_EQ(box.bottom, 70) << orientation;
    // The three points are the middles of their quarters, 10 and 15 pixels in from the edges, away
    // from the blur JPEG leaves where colours meet. A photo left upside down would show blue at
    // the first point; one left on its side would already miss the edges above.
    EXPECT_GT(pixel(result.image, 31, 26)[0], 200) << orientation;  // red top-left quarter
    EXPECT_LT(pixel(result.image, 31, 26)[2], 60) << orientation;
    EXPECT_GT(pixel(result.image, 51, 26)[2], 200) << orientation;  // blue top-right
    EXPECT_GT(pixel(result.image, 51, 56)[2], 200) << orientation;  // blue bottom-right
  }
}

// A thumbnail remembered from the picture in memory serves the add of that
// file once, and only while the file is the one it was made from.
TEST_F(ThumbnailTest, RememberedThumbnailServesTheFileItWasMadeFrom) {
  const std::string path = folder + "/frame.png";
  ASSERT_TRUE(runConvert("-size 40x30 xc:blue '" + path + "'"));
  // The file is blue and the remembered pixels are red, so the colour in the middle tells which of
  // the two a thumbnail came from.
  std::vector<uint8_t> red(40 * 30 * 3, 0);
  for (size_t i = 0; i < red.size(); i += 3) red[i] = 255;
  const auto middleIsRed = [](const Thumbnail& t) {
    const uint8_t* p = pixel(t, t.width / 2, t.height / 2);
    return p[0] > 240 && p[2] < 15;
  };

  rememberThumbnail(path, red.data(), 40, 30);
  ThumbnailResult first = makeThumbnail(path, ThumbnailSize, ThumbnailSize, "host");
  ASSERT_EQ(first.status, 1);
  EXPECT_TRUE(middleIsRed(first.image));  // not decoded: the remembered picture
  // The width is 40 again because the picture fits the box and is only centred.
  EXPECT_EQ(redBox(first.image).right - redBox(first.image).left + 1, 40);  // centred, not enlarged
  // The first call used up the remembered picture, so this one decodes the blue file.
  ThumbnailResult second = makeThumbnail(path, ThumbnailSize, ThumbnailSize, "host");
  EXPECT_FALSE(middleIsRed(second.image));  // taken once

  rememberThumbnail(path, red.data(), 40, 30);
  // One white pixel is enough: the path and the picture's size stay the same, yet the remembered
  // thumbnail must not be used for the rewritten file.
  ASSERT_TRUE(runConvert("-size 40x30 xc:blue -fill white -draw 'point 0,0' '" + path + "'"));
  EXPECT_FALSE(middleIsRed(makeThumbnail(path, ThumbnailSize, ThumbnailSize, "host").image));
}
