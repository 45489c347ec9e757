/*
 * Exercises adding picture files to a project's frame list through the file chooser, by drop and
 * one by one, on real files made in a test folder. Each test builds its files, runs one add on a
 * project context, then reads the frame rows, their thumbnail indexes and what the recorder caught
 * as notices, message boxes and status texts. A file that can't be used costs a notice and leaves
 * no row behind, and the files after it are still added. The last test is apart from this and
 * checks how the vendor's host name is cut out of an address setting.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "common/text.h"
#include "import/import_routing.h"
#include "platform/app_paths.h"
#include "project/add_images.h"
#include "support/image_fixtures.h"
#include "support/media_fixtures.h"
#include "support/recording_services.h"
#include "support/thread_cap.h"

namespace {
// Gives each test its own folder, an empty project and a recorder for what the add reports. Paths
// in the tests are built from the same folder string that image() writes to, so they can be
// compared as plain text.
class AddImagesTest : public ::testing::Test {
protected:
  void SetUp() override { startMagickForTests(); }
  // Makes a 20 x 10 picture of one colour and returns its path. The file must stay on disk for as
  // long as a test adds or reads it.
  std::string image(const std::string& name, const std::string& colour = "red") {
    return makeSolidImage(folder, name, 20, 10, colour);
  }
  RecordingServices recorder;
  std::string folder = makeTestFolder();
  TestProject project;
};
}  // namespace

// A PNG renamed to .jpg is added and plain text named .png is refused, so the ending does not
// decide the type here.
TEST_F(AddImagesTest, TypeIsTakenFromTheFirstBytes) {
  std::string png = image("real.png");
  std::string pngNamedJpg = folder + "/x.jpg";
  ASSERT_EQ(std::rename(png.c_str(), pngNamedJpg.c_str()), 0);
  std::string textNamedPng = folder + "/x.png";
  writeBytes(textNamedPng, "just some text\n");

  // With -1 as the row the frame goes to the end of the list. The result is the number of frames
  // added, 1 or 0.
  EXPECT_EQ(addImageFile(project.context, -1, pngNamedJpg, 0.2f), 1);
  EXPECT_EQ(addImageFile(project.context, -1, textNamedPng, 0.2f), 0);
  ASSERT_EQ(project.frames.count(), 1);
  EXPECT_EQ(project.frames.at(0)->sourcePath, pngNamedJpg);
  EXPECT_EQ(project.frames.at(0)->delayText, "0.2秒");
  ASSERT_EQ(recorder.notices(), std::vector<std::string>{"无法识别的图片:\r\n" + textNamedPng});
  // The refused file gave its thumbnail index back.
  EXPECT_EQ(project.thumbnails.nextIndex, 1);
  // The added frame keeps index 0 while the next free index is 1. Had the refused file kept an
  // index, the next one would be 2.
  EXPECT_EQ(project.frames.at(0)->thumbnailIndex, 0);
}

// Four bad files come before and between the two good ones, so the good rows are only reached if
// no failure stops the loop. Notices come in the order of the files, and the rows close up without
// gaps.
TEST_F(AddImagesTest, EachUnusableFileGetsItsNoticeAndTheAddGoesOn) {
  std::string animation = folder + "/anim.gif";
  ASSERT_TRUE(runConvert("-delay 10 -size 8x8 xc:red xc:blue '" + animation + "'"));
  std::string still87 = folder + "/still.gif";
  // The GIF87: prefix makes ImageMagick write the older GIF format. With a single picture in it,
  // the file is added as an ordinary image, unlike the animation above.
  ASSERT_TRUE(runConvert("-size 8x8 xc:red 'GIF87:" + still87 + "'"));
  std::string empty = folder + "/empty.png";
  writeBytes(empty, "");
  std::string truncatedJpeg = folder + "/cut.jpg";
  // The length of 10 is given because the fifth byte is zero, and a plain C string would end there
  // after four bytes. The start is enough to be taken for a JPEG, so the failure comes later, when
  // the thumbnail is made.
  writeBytes(truncatedJpeg, std::string("\xff\xd8\xff\xe0\x00\x10JFIF", 10));
  std::string missing = folder + "/missing.png";
  std::string good = image("good.png");

  std::vector<std::string> files = {animation, empty, truncatedJpeg, missing, still87, good};
  addChosenImages(project.context, files, InsertMode::Append, -1, 0.3f);

  ASSERT_EQ(project.frames.count(), 2);
  EXPECT_EQ(project.frames.at(0)->sourcePath, still87);
  EXPECT_EQ(project.frames.at(1)->sourcePath, good);
  std::vector<std::string> notices = recorder.notices();
  ASSERT_EQ(notices.size(), 4u);
  EXPECT_EQ(notices[0], "gif动态图, 请使用[导入文件]方式打开:\r\n" + animation);
  EXPECT_EQ(notices[1], "无法识别的图片:\r\n" + empty);
  // rfind with position 0 equal to 0 means "starts with". Only the start is compared because the
  // library's own wording follows it.
  EXPECT_EQ(notices[2].rfind("图片读取失败@生成缩略图：\n\nimage unknown 1094 ", 0), 0u) << notices[2];
  // The system's reason follows the name.
  EXPECT_EQ(notices[3], "图片读取失败:\r\n" + missing + ": No such file or directory");
  EXPECT_EQ(project.thumbnails.nextIndex, 2);
  // Nothing ended the program and no message box was needed.
  EXPECT_TRUE(recorder.messages().empty());
}

TEST_F(AddImagesTest, NewFramesTakeTheCaptionControlsAndTheLastOrdinaryDelay) {
  project.context.caption = {true, 8, "微软雅黑很长的字体名称超过十五个字节"};
  project.frames.append(makeFrameEntry(image("a.png"), 0.7f));
  auto transition = makeFrameEntry(image("t.png"), 0.05f);
  transition->isTransition = 1;
  project.frames.append(std::move(transition));
  addChosenImages(project.context, {image("b.png")}, InsertMode::Append, -1, 0.2f);
  ASSERT_EQ(project.frames.count(), 3);
  const FrameEntry& added = *project.frames.at(2);
  EXPECT_FLOAT_EQ(static_cast<float>(added.delay), 0.7f);
  EXPECT_EQ(added.frameText->enabled, 1u);
  EXPECT_EQ(added.frameText->position, 4u);
  // Colour row 8 is pink with an outline, so fill and back are equal. The value holds red in its
  // lowest byte: 0x9D61FF is the colour written as #ff619d.
  EXPECT_EQ(added.frameText->fillColour, 0x9D61FFu);
  EXPECT_EQ(added.frameText->backColour, 0x9D61FFu);
  // Seven characters take 14 GBK bytes and an eighth would make 16, so the name is cut before it
  // and no character is split.
  EXPECT_EQ(added.frameText->fontName, "微软雅黑很长的");  // 14 of at most 15 GBK bytes
}

TEST_F(AddImagesTest, InsertModePutsFilesBeforeTheFocusedRowInOrder) {
  for (const char* name : {"r0.png", "r1.png", "r2.png"}) project.frames.append(makeFrameEntry(image(name), 0.1));
  std::vector<std::string> files = {image("n1.png"), image("n2.png"), image("n3.png")};
  // Focused row 1 moves on with each insert: n1, n2 and n3 land in rows 1, 2 and 3, and the old r1
  // ends in row 4. Inserting each file at a fixed row 1 would turn their order round.
  addChosenImages(project.context, files, InsertMode::InsertBeforeFocused, 1, 0.2f);
  ASSERT_EQ(project.frames.count(), 6);
  EXPECT_EQ(project.frames.at(1)->sourcePath, files[0]);
  EXPECT_EQ(project.frames.at(2)->sourcePath, files[1]);
  EXPECT_EQ(project.frames.at(3)->sourcePath, files[2]);
  EXPECT_EQ(project.frames.at(4)->sourcePath, folder + "/r1.png");
  auto status = recorder.statusParts();
  // The recorder keeps the whole run of status texts, so the wanted part and text are searched for
  // and need not be the last ones.
  EXPECT_NE(std::find(status.begin(), status.end(), std::make_pair(1, std::string("加载图片: 3 / 3"))),
            status.end());
  EXPECT_NE(std::find(status.begin(), status.end(), std::make_pair(0, std::string("6 张图片"))),
            status.end());
}

// Starting from 1898 frames, the first two of five files fit and the third meets the limit. The
// message comes once, not once for each of the three files left over.
TEST_F(AddImagesTest, FrameLimitStopsDroppedAndChosenFilesAt1900) {
  std::string still = image("still.png");
  std::vector<std::string> five = {image("1.png"), image("2.png"), image("3.png"), image("4.png"),
                                   image("5.png")};
  appendPlainFrames(project.frames, 1898, still);
  addDroppedFiles(project.context, five, 0.2f);
  EXPECT_EQ(project.frames.count(), 1900);
  EXPECT_EQ(project.frames.at(1899)->sourcePath, five[1]);
  ASSERT_EQ(recorder.messages().size(), 1u);
  EXPECT_EQ(recorder.messages()[0].text, "最多可以添加 1900 张图片");
  EXPECT_EQ(recorder.messages()[0].title, "提示");
  EXPECT_EQ(recorder.messages()[0].icon, MessageIcon::Warning);

  TestProject chosen;
  appendPlainFrames(chosen.frames, 1898, still);
  addChosenImages(chosen.context, five, InsertMode::Append, -1, 0.2f);
  EXPECT_EQ(chosen.frames.count(), 1900);
  // The recorder is shared by both projects, so its count runs on: one message from the drop, a
  // second from the chooser and a third from the full list.
  EXPECT_EQ(recorder.messages().size(), 2u);

  // A full list refuses at once.
  addChosenImages(chosen.context, {five[0]}, InsertMode::Append, -1, 0.2f);
  EXPECT_EQ(chosen.frames.count(), 1900);
  EXPECT_EQ(recorder.messages().size(), 3u);
}

// A drop is filtered by ending before the content counts. The .txt file holds a real PNG and is
// still passed over, while .JPEG in capitals gets in although its bytes are PNG.
TEST_F(AddImagesTest, DroppedFilesNeedAnImageEnding) {
  std::string png = image("p.png");
  std::string other = folder + "/p.txt";
  ASSERT_EQ(std::rename(image("q.png").c_str(), other.c_str()), 0);
  std::string upper = folder + "/P.JPEG";
  ASSERT_EQ(std::rename(image("r.png").c_str(), upper.c_str()), 0);
  addDroppedFiles(project.context, {other, png, upper}, 0.2f);
  ASSERT_EQ(project.frames.count(), 2);
  EXPECT_EQ(project.frames.at(1)->sourcePath, upper);
  EXPECT_TRUE(recorder.notices().empty());  // skipped without a message
}

// One animated GIF chosen alone is taken apart into frames, where the same kind of file among
// several others only gets a notice.
TEST_F(AddImagesTest, SingleAnimatedGifChosenGoesToTheGifImport) {
  std::string animation = folder + "/anim.gif";
  ASSERT_TRUE(runConvert("-delay 7 -size 8x8 xc:red xc:blue xc:green '" + animation + "'"));
  project.frames.append(makeFrameEntry(image("a.png"), 0.1));
  // The import writes the GIF's pictures below the work folder, so this must be set before the
  // add. The check on sourcePath below relies on it.
  appPaths().workFolder = folder;
  addChosenImages(project.context, {animation}, InsertMode::Append, 0, 0.2f);
  ASSERT_EQ(project.frames.count(), 4);
  for (int row = 0; row < 3; ++row) {
    // GIF delays count hundredths of a second, so 7 becomes 0.07.
    EXPECT_FLOAT_EQ(static_cast<float>(project.frames.at(row)->delay), 0.07f);
    EXPECT_EQ(project.frames.at(row)->sourcePath.rfind(folder + "/", 0), 0u);
  }
  // The three new frames stand before a.png, the focused row 0, even though the mode is Append.
  EXPECT_EQ(project.frames.at(3)->sourcePath, folder + "/a.png");
  EXPECT_TRUE(recorder.notices().empty());
}

// Not only the new rows but also the two that were there before must end with their caption on.
// Both ways of adding are run, because a GIF import takes another path than an ordinary image.
TEST_F(AddImagesTest, InsertModeTurnsEveryCaptionOnAlsoAfterAGifImport) {
  std::string animation = folder + "/anim.gif";
  ASSERT_TRUE(runConvert("-delay 5 -size 8x8 xc:red xc:blue '" + animation + "'"));
  appPaths().workFolder = folder;
  struct Case {
    const char* what;
    std::vector<std::string> files;
    // Two rows to start with, plus one for the picture or two for the GIF. The insert is before
    // row 1, so b.png is last in both cases.
    int rowsAfter;
  };
  for (const Case& c : {Case{"ordinary image", {image("n.png")}, 3},
                        Case{"animated GIF", {animation}, 4}}) {
    TestProject fresh;
    fresh.context.caption.enabled = true;
    fresh.frames.append(makeFrameEntry(image("a.png"), 0.1));
    fresh.frames.append(makeFrameEntry(image("b.png"), 0.1));
    addChosenImages(fresh.context, c.files, InsertMode::InsertBeforeFocused, 1, 0.2f);
    ASSERT_EQ(fresh.frames.count(), c.rowsAfter) << c.what;
    for (int row = 0; row < fresh.frames.count(); ++row)
      EXPECT_EQ(fresh.frames.at(row)->frameText->enabled, 1u) << c.what << " row " << row;
    EXPECT_EQ(fresh.frames.at(c.rowsAfter - 1)->sourcePath, folder + "/b.png") << c.what;
  }
}

// Opening a pipe for reading waits until someone opens it for writing, and nobody does here. The
// kind of file must be checked before the open, or this test would hang.
TEST_F(AddImagesTest, APipeOrAFolderIsReportedInsteadOfBlockingTheAdd) {
  std::string pipe = folder + "/pipe.png";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::string directory = folder + "/folder.png";
  ASSERT_EQ(::mkdir(directory.c_str(), 0700), 0);
  std::string good = image("good.png");
  addChosenImages(project.context, {pipe, directory, good}, InsertMode::Append, -1, 0.2f);
  ASSERT_EQ(project.frames.count(), 1);
  EXPECT_EQ(project.frames.at(0)->sourcePath, good);
  EXPECT_EQ(recorder.notices(),
            (std::vector<std::string>{"图片读取失败:\r\n" + pipe + ": 不是普通文件",
                                      "图片读取失败:\r\n" + directory + ": 不是普通文件"}));
}

// Thumbnails of many files are made together on the pool; the rows, their
// thumbnails and the notices come out as on one thread, in the files' order.
TEST_F(AddImagesTest, ManyFilesGiveTheSameRowsAndThumbnailsOnAnyThreadCount) {
  std::vector<std::string> files;
  for (int i = 0; i < 45; ++i) {
    // Since 53 is odd, the red value differs for each of the 45 pictures, so thumbnails that
    // changed places would show up. For i = 5 the colour is rgb(9,229,155).
    const std::string colour = format("rgb(%d,%d,%d)", (i * 53) % 256, (i * 97) % 256, (i * 31) % 256);
    files.push_back(makeSolidImage(folder, format("f%02d.%s", i, i % 2 ? "png" : "jpg"), 20, 10, colour));
  }
  const std::string cut = folder + "/cut.jpg";
  writeBytes(cut, std::string("\xff\xd8\xff\xe0\x00\x10JFIF", 10));
  // The broken file sits in the middle so that rows before and after it are both tested. Row 19 is
  // files[19], but row 20 is files[21].
  files.insert(files.begin() + 20, cut);

  std::vector<std::vector<uint8_t>> thumbnails[2];
  std::vector<std::string> notices[2];
  const int threadCounts[2] = {1, 6};
  for (int k = 0; k < 2; ++k) {
    ThreadCap cap(threadCounts[k]);
    TestProject fresh;
    // This recorder is new in each run, so the notices of the two thread counts are kept apart.
    RecordingServices record;
    addChosenImages(fresh.context, files, InsertMode::Append, -1, 0.3f);
    ASSERT_EQ(fresh.frames.count(), 45);
    for (int row = 0; row < 45; ++row) {
      EXPECT_EQ(fresh.frames.at(row)->sourcePath, files[static_cast<size_t>(row < 20 ? row : row + 1)]);
      // The thumbnail is found through the index stored in the frame, not by row number, so a
      // wrong link between the two fails as well as wrong pixels.
      thumbnails[k].push_back(fresh.thumbnails.images[static_cast<size_t>(fresh.frames.at(row)->thumbnailIndex)].rgba);
    }
    notices[k] = record.notices();
  }
  EXPECT_TRUE(thumbnails[0] == thumbnails[1]);
  // One notice for the broken file either way (the library names a
  // temporary file of its own in it, so the texts differ there).
  for (const std::vector<std::string>& given : notices) {
    ASSERT_EQ(given.size(), 1u);
    EXPECT_EQ(given[0].rfind("图片读取失败@生成缩略图：", 0), 0u) << given[0];
    EXPECT_NE(given[0].find(cut), std::string::npos) << given[0];
  }
}

// Scheme, user part, port and path are cut away and the host stays. An IPv6 host keeps its square
// brackets, and the colons inside them must not be taken for the start of a port.
TEST(VendorHost, FromTheAddressSetting) {
  struct Case {
    const char* url;
    const char* host;
  };
  for (const Case& c : {Case{"https://gif.example.org/help", "gif.example.org"},
                        Case{"http://127.0.0.1:8080", "127.0.0.1"}, Case{"example.net", "example.net"},
                        Case{"http://user@[::1]:81/x", "[::1]"}, Case{"", ""}})
    EXPECT_EQ(vendorHostName(c.url), c.host) << c.url;
  EXPECT_EQ(contactVendorText("example.org"), "请进入官方网站(example.org)联系我们的客服。");
  EXPECT_EQ(contactVendorText(""), "请进入官方网站联系我们的客服。");
}
