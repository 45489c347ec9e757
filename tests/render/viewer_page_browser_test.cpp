// The viewer pages opened in a real browser (headless Chromium): the GIF and
// the video of a path with spaces, Chinese characters, quotes and '#' are
// drawn where the page puts them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include <vector>

#include "image/image.h"
#include "image/wand.h"
#include "render/viewer_page.h"
#include "support/image_fixtures.h"
#include "support/media_fixtures.h"
#include "support/run_program.h"

namespace {

const char* const Browser = "/usr/bin/chromium";

// Pixels of the screenshot that are plainly red.
long redPixels(const std::string& screenshot, long& total) {
  WandPtr wand(NewMagickWand());
  if (readImage(wand.get(), screenshot) != 1) return -1;
  const size_t width = MagickGetImageWidth(wand.get());
  const size_t height = MagickGetImageHeight(wand.get());
  std::vector<unsigned char> rgb(width * height * 3);
  MagickExportImagePixels(wand.get(), 0, 0, width, height, "RGB", CharPixel, rgb.data());
  total = static_cast<long>(width * height);
  long red = 0;
  for (size_t i = 0; i < rgb.size(); i += 3)
    if (rgb[i] > 200 && rgb[i + 1] < 60 && rgb[i + 2] < 60) ++red;
  return red;
}

class ViewerPageBrowserTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (access(Browser, X_OK) != 0) GTEST_SKIP() << "chromium is not installed (scripts/setup.sh)";
    startMagickForTests();
    folder = makeTestFolder();
    media = folder + "/动图 a\"b#c 100%";
    ASSERT_EQ(system(("mkdir '" + folder + "/动图 a\"b#c 100%'").c_str()), 0);
  }

  // Loads the page and saves what the browser drew; 0 on success.
  int screenshot(const std::string& page, const std::string& picture) {
    std::vector<std::string> argv = {"timeout", "120", Browser, "--headless", "--disable-gpu",
                                     "--no-first-run", "--disable-background-networking",
                                     "--disable-component-update", "--disable-sync",
                                     "--user-data-dir=" + makeTestFolder(),
                                     "--window-size=400,300",
                                     "--autoplay-policy=no-user-gesture-required",
                                     "--virtual-time-budget=3000",
                                     "--run-all-compositor-stages-before-draw",
                                     "--screenshot=" + picture};
    if (geteuid() == 0) argv.push_back("--no-sandbox");
    argv.push_back(fileAddress(page));
    ProgramPlace place;
    place.captureFolder = folder;
    ProgramRun run = runProgram(argv, place);
    if (run.status != 0) ADD_FAILURE() << run.errors;
    return run.status;
  }

  std::string folder, media;
};

}  // namespace

TEST_F(ViewerPageBrowserTest, GifPageDrawsThePicture) {
  const std::string gif = media + "/演示 \"引号\" #1.gif";
  // Two red frames of 120 x 80.
  // Made under a plain name: the tools read '%' in a name as a pattern.
  ASSERT_TRUE(runConvert("-size 120x80 xc:red xc:red -set delay 50 '" + folder + "/plain.gif'"));
  ASSERT_EQ(std::rename((folder + "/plain.gif").c_str(), gif.c_str()), 0);
  const std::string page = folder + "/play page.html";
  ASSERT_TRUE(writeGifViewerPage(page, gif));
  const std::string picture = folder + "/gif.png";
  ASSERT_EQ(screenshot(page, picture), 0);
  long total = 0;
  const long red = redPixels(picture, total);
  EXPECT_GE(red, 120 * 80 * 9 / 10);
  // The rest is the white page.
  EXPECT_LE(red, 120 * 80 * 11 / 10);
  WandPtr wand(NewMagickWand());
  ASSERT_EQ(readImage(wand.get(), picture), 1);
  Rgba corner = pixelAt(wand.get(), 2, 2);
  EXPECT_GT(corner.green, 60000);
}

TEST_F(ViewerPageBrowserTest, VideoPagePlaysTheVideo) {
  const std::string video = media + "/片段 #2 \"x\".mp4";
  ASSERT_TRUE(runFfmpeg("-f lavfi -i color=c=red:size=160x120:rate=25 -t 10 -pix_fmt yuv420p "
                        "-c:v libx264 '" + folder + "/plain.mp4'"));
  ASSERT_EQ(std::rename((folder + "/plain.mp4").c_str(), video.c_str()), 0);
  const std::string page = folder + "/play.html";
  ASSERT_TRUE(writeVideoViewerPage(page, video));
  const std::string picture = folder + "/video.png";
  // The browser decodes the video on its own clock; on a busy machine the
  // first picture may not be on screen yet, so look again a few times.
  long red = 0, total = 0;
  for (int attempt = 0; attempt < 5 && red < 160 * 120 * 9 / 10; ++attempt) {
    ASSERT_EQ(screenshot(page, picture), 0);
    red = redPixels(picture, total);
  }
  EXPECT_GE(red, 160 * 120 * 9 / 10);
  WandPtr wand(NewMagickWand());
  ASSERT_EQ(readImage(wand.get(), picture), 1);
  // The page starts black.
  EXPECT_LT(pixelAt(wand.get(), 2, 2).green, 5000);
}
