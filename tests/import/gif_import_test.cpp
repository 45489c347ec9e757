/*
 * Runs the GIF import and the routing of files towards it on real files: some made by convert,
 * some built byte by byte, one from an installed package. Routing looks at a file's ending and
 * content and picks the import of animations, the import of videos, or adding as still images. The
 * import then decodes the GIF, writes each frame as a PNG into the work folder and adds an entry
 * with its delay to the project. The work folder is a setting of the whole process, so it must be
 * in place before an import starts. Messages and status texts are recorded rather than shown, and
 * the tests compare them word for word.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "common/status_progress.h"
#include "image/image.h"
#include "import/gif_import.h"
#include "import/import_routing.h"
#include "platform/app_paths.h"
#include "project/image_sniff.h"
#include "support/image_fixtures.h"
#include "support/media_fixtures.h"
#include "support/planted_names.h"
#include "support/recording_services.h"

namespace {
// An animated GIF that ships with an installed package (not made by us).
const char* const SystemAnimatedGif = "/usr/share/qt6/doc/global/template/images/spinner.gif";

// Source files live in folder and the frames an import writes in work, so a test can tell from a
// path which side a picture came from.
class GifImportTest : public ::testing::Test {
protected:
  // Sets the work folder anew before each test, which also undoes the change made by tests that
  // point it elsewhere.
  void SetUp() override {
    startMagickForTests();
    appPaths().workFolder = work;
  }
  // Frames of distinct colours with the given delays (hundredths).
  std::string makeGif(const std::string& name, const std::vector<int>& delays) {
    // Six colours, used again from the start for a seventh frame. Each -delay stands before the
    // image it applies to, and convert joins all of them into one GIF of 10x8 pixels.
    static const char* colours[] = {"red", "lime", "blue", "yellow", "cyan", "magenta"};
    std::string arguments;
    for (size_t i = 0; i < delays.size(); ++i)
      arguments += " -delay " + std::to_string(delays[i]) + " -size 10x8 xc:" + colours[i % 6];
    std::string path = folder + "/" + name;
    EXPECT_TRUE(runConvert(arguments + " '" + path + "'"));
    return path;
  }
  RecordingServices recorder;
  std::string folder = makeTestFolder();
  std::string work = makeTestFolder();
  TestProject project;
};
}  // namespace

TEST_F(GifImportTest, DelaysBecomeSecondsAndZeroBecomesATenth) {
  // 7 and 150 hundredths become 0.07 and 1.5 seconds; a delay of 0 would give a frame no time on
  // screen and becomes 0.1.
  std::string gif = makeGif("d.gif", {7, 0, 150});
  GifImportResult result = importGifFrames(project.context, -1, gif);
  EXPECT_TRUE(result.complete);
  EXPECT_EQ(result.added, 3);
  ASSERT_EQ(project.frames.count(), 3);
  EXPECT_FLOAT_EQ(static_cast<float>(project.frames.at(0)->delay), 0.07f);
  // The delay is a double that was widened from a float. 0.1f widened is not the same number as
  // the double 0.1, so the expected value takes the same way.
  EXPECT_EQ(project.frames.at(1)->delay, static_cast<double>(0.1f));
  EXPECT_FLOAT_EQ(static_cast<float>(project.frames.at(2)->delay), 1.5f);
  // rfind with position 0 can match only at the start, so a result of 0 means that the path begins
  // with the work folder.
  EXPECT_EQ(project.frames.at(0)->sourcePath.rfind(work + "/", 0), 0u);
  auto status = recorder.statusParts();
  ASSERT_FALSE(status.empty());
  EXPECT_EQ(status[0].first, 1);
  EXPECT_EQ(status[0].second.rfind("导入图片: 1 / 3 ", 0), 0u) << status[0].second;
}

TEST_F(GifImportTest, ImportAtIndexThreeKeepsFrameOrder) {
  for (int i = 0; i < 5; ++i)
    project.frames.append(makeFrameEntry(makeSolidImage(folder, std::to_string(i) + ".png", 4, 4, "black"), 1));
  // The four new frames take places 3 to 6, and the old frame 3 moves on to place 7.
  importGifFrames(project.context, 3, makeGif("four.gif", {10, 10, 10, 10}));
  ASSERT_EQ(project.frames.count(), 9);
  const char* expected[] = {"red", "lime", "blue", "yellow"};
  for (int k = 0; k < 4; ++k) {
    WandPtr image = newWand();
    ASSERT_EQ(readImage(image.get(), project.frames.at(3 + k)->sourcePath), 1);
    // The middle of the 10x8 frame.
    Rgba p = pixelAt(image.get(), 5, 4);
    PixelWand* want = NewPixelWand();
    PixelSetColor(want, expected[k]);
    // The wand gives a channel from 0 to 1 and pixelAt from 0 to 65535, hence the factor. A
    // tolerance of 300 is less than half a percent of the range.
    EXPECT_NEAR(p.red, PixelGetRed(want) * 65535, 300) << k;
    EXPECT_NEAR(p.green, PixelGetGreen(want) * 65535, 300) << k;
    EXPECT_NEAR(p.blue, PixelGetBlue(want) * 65535, 300) << k;
    DestroyPixelWand(want);
  }
  EXPECT_EQ(project.frames.at(7)->sourcePath, folder + "/3.png");
}

TEST_F(GifImportTest, AnAnimatedGifFromAnInstalledPackage) {
  // The file belongs to a package that a machine need not have, so its absence skips the test
  // instead of failing it.
  if (!std::ifstream(SystemAnimatedGif)) GTEST_SKIP() << SystemAnimatedGif << " is not installed";
  WandPtr probe = newWand();
  ASSERT_EQ(readImage(probe.get(), SystemAnimatedGif), 1);
  // The image library's own count of frames serves as an independent check on the import.
  size_t frames = MagickGetNumberImages(probe.get());
  ASSERT_GT(frames, 1u);
  EXPECT_TRUE(isAnimatedGif(SystemAnimatedGif));
  GifImportResult result = importGifFrames(project.context, -1, SystemAnimatedGif);
  EXPECT_EQ(result.added, static_cast<int>(frames));
  ASSERT_EQ(project.frames.count(), 12);  // the spinner: 12 frames of 5 hundredths
  for (const auto& entry : project.frames) EXPECT_FLOAT_EQ(static_cast<float>(entry->delay), 0.05f);
  EXPECT_TRUE(recorder.notices().empty());
}

TEST_F(GifImportTest, BadFilesGetTheFormatMessage) {
  std::string text = folder + "/text.gif";
  // The right signature with no frames behind it: the first bytes alone must not make a file pass.
  writeBytes(text, "GIF89a but then nothing useful");
  std::string empty = folder + "/empty.gif";
  writeBytes(empty, "");
  std::string good = makeGif("cut.gif", {5, 5, 5});
  std::string whole;
  {
    std::ifstream in(good, std::ios::binary);
    whole.assign(std::istreambuf_iterator<char>(in), {});
  }
  for (const std::string& path : {text, empty, folder + "/missing.gif"}) {
    GifImportResult result = importGifFrames(project.context, -1, path);
    EXPECT_FALSE(result.readOk) << path;
  }
  // One message for each of the three paths, and no frame added by any of them.
  EXPECT_EQ(recorder.messageTexts(),
            std::vector<std::string>(3, "选择的文件格式不对，请选择一个gif动态图文件。"));
  EXPECT_EQ(project.frames.count(), 0);
  // A GIF cut short anywhere either reads in part or is refused, never more.
  for (size_t length : {whole.size() / 3, whole.size() / 2, whole.size() - 2}) {
    std::string cut = folder + "/cut" + std::to_string(length) + ".gif";
    writeBytes(cut, whole.substr(0, length));
    // A new project for each length, so that frames read from one cut file do not count towards
    // the next.
    TestProject fresh;
    importGifFrames(fresh.context, -1, cut);
    EXPECT_LE(fresh.frames.count(), 3) << length;
  }
}

TEST_F(GifImportTest, FullListStopsTheImport) {
  // 1899 entries leave one free place. The first of the three frames takes it, and the second
  // meets the limit of 1900 and ends the import with one message.
  appendPlainFrames(project.frames, 1899, makeSolidImage(folder, "s.png", 4, 4, "red"));
  GifImportResult result = importGifFrames(project.context, -1, makeGif("three.gif", {5, 5, 5}));
  EXPECT_FALSE(result.complete);
  EXPECT_EQ(result.added, 1);
  EXPECT_EQ(project.frames.count(), 1900);
  EXPECT_EQ(recorder.messageTexts(), std::vector<std::string>{"最多可以添加 1900 张图片"});
}

TEST_F(GifImportTest, RoutingByEndingAndAnimation) {
  // These three differ in just what the routing looks at: one frame without a delay, two frames,
  // and one frame with a delay.
  std::string still = makeGif("still.gif", {0});
  std::string animated = makeGif("anim.gif", {10, 10});
  std::string delayed = makeGif("delayed.gif", {10});
  EXPECT_FALSE(isAnimatedGif(still));
  EXPECT_TRUE(isAnimatedGif(animated));
  EXPECT_TRUE(isAnimatedGif(delayed));  // one frame, but a delay above 0
  EXPECT_EQ(routeDroppedFiles({still}), ImportRoute::AddAsImages);
  EXPECT_EQ(routeDroppedFiles({animated}), ImportRoute::GifImport);
  // An animation is imported as frames when it is dropped alone; together with another file it is
  // added as an image.
  EXPECT_EQ(routeDroppedFiles({animated, still}), ImportRoute::AddAsImages);
  EXPECT_EQ(routeDroppedFiles({folder + "/clip.Mp4"}), ImportRoute::VideoImport);
  // The import command takes the still GIF as an animation, though the same file dropped on its
  // own is added as an image.
  EXPECT_EQ(routeImportFile(still), ImportRoute::GifImport);
  // Nothing has been refused so far, so the single message counted further down belongs to
  // clip.mpg.
  EXPECT_TRUE(recorder.messages().empty());
  // None of these files exists: for a video the ending decides, in upper or lower case.
  for (const char* name : {"a.MP4", "a.mov", "a.AVI", "a.3gp", "a.flv", "a.wmv", "a.mkv"})
    EXPECT_EQ(routeImportFile(name), ImportRoute::VideoImport) << name;
  EXPECT_EQ(routeImportFile("clip.mpg"), ImportRoute::Refused);
  ASSERT_EQ(recorder.messages().size(), 1u);
  EXPECT_EQ(recorder.messages()[0].text,
            "选择的文件类型不符合要求，支持的文件类型有：gif, mp4, mov, flv, mkv, wmv, avi, 3gp");

  // The still GIF through the import command is a one-frame animation of 0.1 s.
  importGifFrames(project.context, -1, still);
  ASSERT_EQ(project.frames.count(), 1);
  EXPECT_EQ(project.frames.at(0)->delay, static_cast<double>(0.1f));
}

TEST(StatusProgress, BarShrinksWithTheTextMeasuredInGbkBytes) {
  // "导入图片: 1 / 5" is 15 GBK bytes: (102 - 15) * 1 / 5 = 17 units, 8 dots.
  EXPECT_EQ(statusProgressText("导入图片: %d / %d", 1, 5), "导入图片: 1 / 5 ……………………");
  // (102 - 19) * 1 / 150 is 0 in whole numbers, so there are no dots yet, but the space after the
  // text stays.
  EXPECT_EQ(statusProgressText("导入图片: %3d / %d", 1, 150), "导入图片:   1 / 150 ");
  // (102 - 19) * 150 / 150 = 83 units: 41 dots.
  std::string done = statusProgressText("导入图片: %3d / %d", 150, 150);
  EXPECT_EQ(done.rfind("导入图片: 150 / 150 ", 0), 0u);
  // size counts UTF-8 bytes and a dot character takes three, so the 41 dots make up 123 bytes.
  EXPECT_EQ(done.size(), std::string("导入图片: 150 / 150 ").size() + 41 * std::string("…").size());
  // A total of 0 must give the text without a bar instead of a division by zero.
  EXPECT_EQ(statusProgressText("创建过渡动画: %2d / %d", 3, 0), "创建过渡动画:  3 / 0 ");
}

TEST(GifFrameSeconds, HundredthsToSeconds) {
  EXPECT_FLOAT_EQ(gifFrameSeconds(7), 0.07f);
  // Exact equality is right here: the result for 0 is the constant itself, while the other values
  // come from a calculation.
  EXPECT_EQ(gifFrameSeconds(0), 0.1f);
  EXPECT_FLOAT_EQ(gifFrameSeconds(100), 1.0f);
}

// The field for the count is as wide as the total: one digit for 5, two for 12, three for 150. The
// text thus keeps its length while the count rises.
TEST_F(GifImportTest, ProgressPadsTheCountToTheTotalsWidth) {
  struct Case {
    int frames;
    const char* first;
  };
  for (const Case& c : {Case{5, "导入图片: 1 / 5 "}, Case{12, "导入图片:  1 / 12 "},
                        Case{150, "导入图片:   1 / 150 "}}) {
    std::string gif = folder + "/n" + std::to_string(c.frames) + ".gif";
    // -duplicate adds copies to the frame already there, so a GIF of 150 frames needs 149 of them.
    ASSERT_TRUE(runConvert("-delay 3 -size 4x4 xc:red -duplicate " + std::to_string(c.frames - 1) +
                           " '" + gif + "'"));
    // A recorder for each case starts empty, so its first status text is the first one of this
    // import.
    RecordingServices local;
    TestProject fresh;
    EXPECT_EQ(importGifFrames(fresh.context, -1, gif).added, c.frames);
    auto status = local.statusParts();
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status[0].second.rfind(c.first, 0), 0u) << status[0].second;
  }
}

TEST_F(GifImportTest, UnwritableFrameFileEndsTheImport) {
  std::string gif = makeGif("two.gif", {5, 5});
  // This folder is not created, so the GIF itself reads well and the failure comes with the first
  // frame file. That is why readOk is true while complete is false.
  appPaths().workFolder = work + "/gone";
  GifImportResult result = importGifFrames(project.context, -1, gif);
  EXPECT_TRUE(result.readOk);
  EXPECT_FALSE(result.complete);
  EXPECT_EQ(project.frames.count(), 0);
  // The text, then the frame file's path and the system's reason.
  ASSERT_EQ(recorder.messageTexts().size(), 1u);
  const std::string text = recorder.messageTexts()[0];
  EXPECT_EQ(text.rfind("解析gif动画帧的时候发生错误！\n\n" + work + "/gone/", 0), 0u) << text;
  EXPECT_NE(text.find(".png: No such file or directory"), std::string::npos) << text;
}

TEST_F(GifImportTest, WorkFolderNameIsNotReadAsFileNameOptions) {
  // "%d" in a path is a scene number to the image library when it is handed
  // a name; "[...]" and "png:" must stay plain characters too.
  for (const char* name : {"/100%d", "/a[1]", "/png:x"}) {
    std::string odd = work + name;
    ASSERT_TRUE(std::filesystem::create_directory(odd)) << odd;
    appPaths().workFolder = odd;
    TestProject fresh;
    GifImportResult result = importGifFrames(fresh.context, -1, makeGif("two.gif", {5, 5}));
    EXPECT_TRUE(result.complete) << name;
    ASSERT_EQ(fresh.frames.count(), 2) << name;
    EXPECT_EQ(fresh.frames.at(0)->sourcePath.rfind(odd + "/", 0), 0u);
    // Looks at the bytes on disk: the path in the entry could be right while the picture had gone
    // to a file with another name.
    EXPECT_EQ(sniffImageFile(fresh.frames.at(1)->sourcePath), SniffPng) << name;
  }
  EXPECT_TRUE(recorder.messages().empty());
}

TEST_F(GifImportTest, APipeNamedGifIsRefusedWithoutBlocking) {
  std::string pipe = folder + "/pipe.gif";
  // Opening a FIFO for reading waits until someone opens it for writing, and nobody does here.
  // That the calls below return at all is part of what is tested.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_FALSE(isAnimatedGif(pipe));
  EXPECT_EQ(routeDroppedFiles({pipe}), ImportRoute::AddAsImages);
  EXPECT_FALSE(importGifFrames(project.context, -1, pipe).readOk);
  EXPECT_EQ(recorder.messageTexts(),
            std::vector<std::string>{"选择的文件格式不对，请选择一个gif动态图文件。"});
}

TEST_F(GifImportTest, FileNamesThatLookLikeReadOptionsAreReadWhole) {
  // "[1]" would pick one frame and "gif:" a coder if the library did not
  // take an existing name literally.
  std::string three = makeGif("three.gif", {5, 5, 5});
  // Taken as options, "[1]" would give one frame and "[0-1]" two, so three added frames show that
  // the whole file was read under its plain name.
  for (const char* name : {"a[1].gif", "gif:x.gif", "b[0-1].gif"}) {
    std::string odd = folder + "/" + name;
    std::filesystem::copy_file(three, odd, std::filesystem::copy_options::overwrite_existing);
    EXPECT_TRUE(isAnimatedGif(odd)) << name;
    TestProject fresh;
    EXPECT_EQ(importGifFrames(fresh.context, -1, odd).added, 3) << name;
  }
  EXPECT_TRUE(recorder.messages().empty());
}

// Links and FIFOs planted under the next frame names are passed over: every
// frame arrives, in its own new file, and nothing outside is written.
TEST_F(GifImportTest, PlantedFrameNamesArePassedOver) {
  std::string gif = makeGif("p.gif", {10, 20, 30});
  HangGuard guard;
  // Six names are taken for an import of three frames, so it cannot get by with skipping one or
  // two. The result is kept to check afterwards that nothing planted was changed.
  PlantedNames planted = plantNames(nextFrameFileNames(work, "png", 6), folder + "/outside");
  GifImportResult result = importGifFrames(project.context, -1, gif);
  EXPECT_TRUE(result.complete);
  ASSERT_EQ(result.added, 3);
  for (int i = 0; i < 3; ++i) {
    const std::string& path = project.frames.at(i)->sourcePath;
    // symlink_status describes the name itself. Following links instead would let a link to a
    // regular file pass.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path))) << path;
    EXPECT_FLOAT_EQ(static_cast<float>(project.frames.at(i)->delay), 0.1f * (i + 1));
  }
  EXPECT_TRUE(planted.untouched());
  EXPECT_TRUE(recorder.messageTexts().empty());
}

// Files from the command line become the drops they would be: pictures
// between two imports together, each video or animation alone, in order.
TEST_F(GifImportTest, CommandLineFilesSplitIntoDrops) {
  std::string a = makeSolidImage(folder, "a.jpg", 8, 8, "red");
  std::string b = makeSolidImage(folder, "b.png", 8, 8, "blue");
  std::string still = makeGif("still.gif", {0});
  std::string animated = makeGif("anim.gif", {10, 10});
  std::string clip = folder + "/clip.MP4";
  using Drops = std::vector<std::vector<std::string>>;
  // No files give no drops at all, not one empty drop.
  EXPECT_EQ(splitIntoDrops({}), Drops{});
  EXPECT_EQ(splitIntoDrops({a, b}), (Drops{{a, b}}));
  // The still GIF stays with the pictures around it, while the clip, which does not exist on disk,
  // is told by its ending and stands alone.
  EXPECT_EQ(splitIntoDrops({a, still, b, clip}), (Drops{{a, still, b}, {clip}}));
  // Order and repetition are kept: the clip named twice becomes two drops, and the pictures on
  // either side of the animation are not joined.
  EXPECT_EQ(splitIntoDrops({clip, a, animated, b, clip}),
            (Drops{{clip}, {a}, {animated}, {b}, {clip}}));
  // Each drop routes as a dropped file does.
  for (const auto& drop : splitIntoDrops({a, animated, clip})) {
    ImportRoute route = routeDroppedFiles(drop);
    // Each drop holds a single file here, so its first entry tells which one it is.
    if (drop.front() == animated) EXPECT_EQ(route, ImportRoute::GifImport);
    else if (drop.front() == clip) EXPECT_EQ(route, ImportRoute::VideoImport);
    else EXPECT_EQ(route, ImportRoute::AddAsImages);
  }
}

namespace {
// The low byte comes first, as GIF stores its numbers: 14000 is 0x36B0 and gives B0 36. The braces
// build a string of exactly two characters, so a zero byte is kept.
std::string le16(unsigned v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
// `frames` one-pixel frames on a screen of width x height: a file of a few
// hundred bytes that coalesces to `frames` full screens.
std::string manyFramesOnAHugeScreen(int frames, unsigned width, unsigned height) {
  // Strings with zero bytes are given with their length, since a plain literal would end at the
  // first zero. The start takes 19 bytes, each frame 23 and the end 1, so 60 frames make 1400
  // bytes whatever the size of the screen.
  std::string gif = "GIF89a" + le16(width) + le16(height) + std::string("\x80\0\0", 3) +
                    std::string("\0\0\0\xff\xff\xff", 6);
  for (int i = 0; i < frames; ++i)
    gif += std::string("\x21\xF9\x04\x00\x0A\x00\x00\x00", 8) + "," + le16(0) + le16(0) + le16(1) +
           le16(1) + std::string("\0\x02\x02\x4c\x01\0", 6);
  return gif + ";";
}

// The pixel cache this process holds on disk and in memory right now.
MagickSizeType cacheInUse() {
  // The image library moves pixels to mapped memory or disk when main memory runs short, so all
  // three are added up; one alone could miss a large decode.
  return MagickGetResource(DiskResource) + MagickGetResource(MemoryResource) +
         MagickGetResource(MapResource);
}
}  // namespace

// One budget for everything the import makes, coalesced screens included,
// checked before anything is decoded.
TEST_F(GifImportTest, AnAnimationThatCoalescesPastTheBudgetIsRefused) {
  const std::string path = folder + "/screens.gif";
  // Coalescing would make 60 screens of 196 million pixels each, 11.76 billion in all, out of a
  // file of 1400 bytes.
  writeBytes(path, manyFramesOnAHugeScreen(60, 14000, 14000));
  // Earlier tests in this process may still hold some cache, so the growth is measured and not the
  // total.
  const MagickSizeType before = cacheInUse();
  GifImportResult result = importGifFrames(project.context, -1, path);
  // The counts are unsigned: if use has dropped since, the smaller value is subtracted, which
  // keeps the difference from wrapping round to a huge number.
  EXPECT_LT(cacheInUse() - std::min(before, cacheInUse()), 50u * 1024 * 1024);
  EXPECT_FALSE(result.readOk);
  EXPECT_EQ(project.frames.count(), 0);
  ASSERT_EQ(recorder.messageTexts().size(), 1u);
  const std::string text = recorder.messageTexts()[0];
  // The usual message comes first, followed by the details that explain this refusal: the path,
  // the number of frames and the screen size.
  EXPECT_EQ(text.rfind("选择的文件格式不对，请选择一个gif动态图文件。", 0), 0u) << text;
  EXPECT_NE(text.find(path), std::string::npos) << text;
  EXPECT_NE(text.find("60 帧"), std::string::npos) << text;
  EXPECT_NE(text.find("14000 x 14000"), std::string::npos) << text;
  // The refusal comes before any frame file is written, so nothing has to be removed.
  EXPECT_TRUE(std::filesystem::is_empty(work));

  // The same few frames on a small screen import as before.
  const std::string small = folder + "/small.gif";
  writeBytes(small, manyFramesOnAHugeScreen(60, 40, 30));
  // Sixty frames are fine at 40x30, which makes 72000 pixels in all: it is the total size that is
  // limited, not this number of frames.
  EXPECT_EQ(importGifFrames(project.context, -1, small).added, 60);
}

// The bytes decide the route: a TIFF or an SVG named .gif never reaches the
// GIF import or the library's decoders.
TEST_F(GifImportTest, FilesNamedGifThatAreNotGifsAreRefusedByTheirBytes) {
  const std::string tiff = folder + "/page.gif";
  // The prefix tells convert which format to write, whatever the ending says.
  ASSERT_TRUE(runConvert("-size 20x20 xc:red tiff:" + tiff));
  const std::string svg = folder + "/drawing.gif";
  writeBytes(svg, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"9\" height=\"9\"/>");
  const std::string png = folder + "/picture.gif";
  ASSERT_TRUE(runConvert("-size 20x20 xc:red png:" + png));
  // Both files are tried at each way in: the animation check, the routing of drops, the plain
  // image reader and the GIF import.
  for (const std::string& path : {tiff, svg}) {
    EXPECT_FALSE(isAnimatedGif(path)) << path;
    EXPECT_EQ(routeDroppedFiles({path}), ImportRoute::AddAsImages) << path;
    WandPtr wand = newWand();
    EXPECT_NE(readImage(wand.get(), path), 1) << path;
    EXPECT_EQ(readFailureText(wand.get(), path), path + ": 无法识别的图片格式");
    EXPECT_FALSE(importGifFrames(project.context, -1, path).readOk) << path;
  }
  // Compared before the PNG is imported below, since that import is refused too and may add to the
  // messages.
  EXPECT_EQ(recorder.messageTexts(),
            std::vector<std::string>(2, "选择的文件格式不对，请选择一个gif动态图文件。"));
  // A PNG named .gif is a still picture: added as an image, not imported.
  EXPECT_EQ(routeDroppedFiles({png}), ImportRoute::AddAsImages);
  // That the picture is readable is not enough: this import accepts GIF content alone and leaves
  // the project empty.
  EXPECT_FALSE(importGifFrames(project.context, -1, png).readOk);
  EXPECT_EQ(project.frames.count(), 0);
}
