/*
 * Exercises the step that runs before rendering: it settles the output size, checks and loads the
 * logo, then derives the colour count, stopping at the first failure with one message. Real image
 * files are written to a test folder and the settings are changed in place, so the tests check
 * both the returned result and what a failure leaves in the settings. The order matters because
 * the logo is measured against a size that may just have come from the first frame. Messages are
 * captured by a recording object instead of being shown.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "render/prepare_output.h"
#include "support/image_fixtures.h"
#include "support/recording_services.h"

namespace {

// The frame list starts empty, which suits the logo tests: frames are needed only when
// sizeFromFirstFrame is set, and the 400 x 300 from SetUp is used otherwise.
class PrepareOutputTest : public ::testing::Test {
protected:
  void SetUp() override {
    startMagickForTests();
    folder = makeTestFolder();
    settings.width = 400;
    settings.height = 300;
  }
  std::string path(const std::string& name) const { return folder + "/" + name; }
  void useLogo(const std::string& file, int position = 2) {
    settings.logoEnabled = true;
    settings.logoPath = file;
    settings.logoPosition = position;
  }
  std::string onlyMessage() const {
    auto texts = recorder.messageTexts();
    // Any count other than one comes back as text such as "(2 messages)", so a failed comparison
    // shows how many there were.
    return texts.size() == 1 ? texts[0] : "(" + std::to_string(texts.size()) + " messages)";
  }

  RecordingServices recorder;
  std::string folder;
  OutputSettings settings;
  FrameList frames;
};

}  // namespace

TEST(ColourCount, ByListIndex) {
  const int expected[] = {0, 512, 384, 256, 192, 128, 96, 64, 32, 16, 8, 4, 2};
  for (int index = 0; index < 13; ++index)
    EXPECT_EQ(colourCountForIndex(index), expected[index]) << index;
  // Index 0 and an index outside the list both give a count of 0.
  EXPECT_EQ(colourCountForIndex(13), 0);
  EXPECT_EQ(colourCountForIndex(-1), 0);
}

TEST(LogoPlacement, SixPositionsAndTheFallback) {
  struct Case {
    int position, x, y;
  };
  // A 51 x 31 logo on a 400 x 300 frame.
  for (const Case& c : {Case{0, 0, 0}, Case{1, 0, 269}, Case{2, 349, 0}, Case{3, 349, 269},
                        Case{4, 174, 269}, Case{5, 174, 134}, Case{6, 349, 0}, Case{-1, 349, 0}}) {
    // The free space is 400 - 51 = 349 across and 300 - 31 = 269 down. Right and bottom positions
    // use it whole, centred ones halve it with integer division: 349 / 2 = 174 and 269 / 2 = 134.
    // Positions 6 and -1 fall back to position 2, the top right corner.
    LogoPlacement placement = logoPlacement(c.position, 400, 300, 51, 31);
    EXPECT_EQ(placement.x, c.x) << c.position;
    EXPECT_EQ(placement.y, c.y) << c.position;
  }
}

TEST_F(PrepareOutputTest, SizeFromTheFirstFrame) {
  ASSERT_TRUE(runConvert("-size 321x123 xc:red " + path("first.png")));
  // The second frame has another size, so 321 x 123 shows that only the first one counts.
  ASSERT_TRUE(runConvert("-size 10x10 xc:red " + path("second.png")));
  frames.append(makeFrameEntry(path("first.png"), 0.1));
  frames.append(makeFrameEntry(path("second.png"), 0.1));
  settings.sizeFromFirstFrame = true;
  // Index 9 of the colour list stands for 16 colours. The count is filled in during preparation,
  // not when the index is set.
  settings.colourListIndex = 9;
  EXPECT_EQ(prepareOutput(settings, frames), PrepareResult::Ready);
  EXPECT_EQ(settings.width, 321);
  EXPECT_EQ(settings.height, 123);
  EXPECT_EQ(settings.colourCount, 16);
  EXPECT_TRUE(recorder.messages().empty());
}

TEST_F(PrepareOutputTest, MissingFirstFrameGivesTheSizeMessage) {
  frames.append(makeFrameEntry(path("deleted.png"), 0.1));
  settings.sizeFromFirstFrame = true;
  PrepareResult result = prepareOutput(settings, frames);
  EXPECT_EQ(result, PrepareResult::FirstFrameSizeUnreadable);
  EXPECT_EQ(prepareOutputCode(result), 0);
  EXPECT_FALSE(focusesLogoChooser(result));
  EXPECT_EQ(onlyMessage(), "无法读取第1张图片的尺寸数据, 请检查图片是否被删除。");
  EXPECT_EQ(recorder.messages()[0].title, "错误");
  EXPECT_EQ(recorder.messages()[0].icon, MessageIcon::Warning);
  // A failed measurement leaves the earlier size in place instead of clearing it.
  EXPECT_EQ(settings.width, 400);

  // An empty list has no first frame either.
  FrameList empty;
  EXPECT_EQ(prepareOutput(settings, empty), PrepareResult::FirstFrameSizeUnreadable);
}

TEST_F(PrepareOutputTest, LogoExactlyTheFrameSizeIsAccepted) {
  ASSERT_TRUE(runConvert("-size 400x300 xc:blue " + path("logo.png")));
  // The size limit is inclusive. Position 3 is the bottom right corner, and with no free space
  // left it gives 400 - 400 = 0 and 300 - 300 = 0.
  useLogo(path("logo.png"), 3);
  PrepareResult result = prepareOutput(settings, frames);
  EXPECT_EQ(result, PrepareResult::Ready);
  EXPECT_EQ(prepareOutputCode(result), 1);
  ASSERT_TRUE(settings.logo);
  EXPECT_EQ(MagickGetImageWidth(settings.logo.get()), 400u);
  EXPECT_EQ(settings.logoX, 0);
  EXPECT_EQ(settings.logoY, 0);
}

TEST_F(PrepareOutputTest, LogoOnePixelWiderIsRefused) {
  // One dimension over the limit is enough: the height of 300 still fits, the width of 401 does
  // not.
  ASSERT_TRUE(runConvert("-size 401x300 xc:blue " + path("logo.png")));
  useLogo(path("logo.png"));
  PrepareResult result = prepareOutput(settings, frames);
  EXPECT_EQ(result, PrepareResult::LogoTooLarge);
  EXPECT_TRUE(focusesLogoChooser(result));
  EXPECT_EQ(onlyMessage(), "选择的图标尺寸过大(401 x 300)，请选择一个不大于 400 x 300 的图标。");
  EXPECT_EQ(recorder.messages()[0].title, "提示");
  EXPECT_FALSE(settings.logo);
}

TEST_F(PrepareOutputTest, LogoChecksInOrder) {
  // The GIF and BMP are valid pictures small enough to fit, so only their format can cause the
  // refusal. text.png has an accepted extension but no image data, so the name alone does not pass
  // the check.
  ASSERT_TRUE(runConvert("-size 20x20 xc:blue " + path("logo.gif")));
  ASSERT_TRUE(runConvert("-size 20x20 xc:blue " + path("logo.bmp")));
  writeBytes(path("text.png"), "not a picture");
  ASSERT_EQ(mkfifo(path("pipe.png").c_str(), 0600), 0);
  struct Case {
    std::string file;
    PrepareResult result;
    const char* message;
    const char* title;
  };
  for (const Case& c : {
           Case{path("absent.png"), PrepareResult::LogoMissing, "选择的图标文件不存在，请重新选择", "提示"},
           // Neither a folder nor a pipe can be read as a file (a pipe would
           // wait for a writer).
           Case{folder, PrepareResult::LogoMissing, "选择的图标文件不存在，请重新选择", "提示"},
           Case{path("pipe.png"), PrepareResult::LogoMissing, "选择的图标文件不存在，请重新选择", "提示"},
           Case{path("logo.gif"), PrepareResult::LogoFormatUnsupported,
                "选中的文件格式不受支持，请选择 PNG 或 JPG 格式的图片。", "错误"},
           Case{path("logo.bmp"), PrepareResult::LogoFormatUnsupported,
                "选中的文件格式不受支持，请选择 PNG 或 JPG 格式的图片。", "错误"},
           Case{path("text.png"), PrepareResult::LogoFormatUnsupported,
                "选中的文件格式不受支持，请选择 PNG 或 JPG 格式的图片。", "错误"},
       }) {
    // A new recorder for each case keeps the count at one; the fixture's recorder would add the
    // messages up.
    RecordingServices local;
    useLogo(c.file);
    EXPECT_EQ(prepareOutput(settings, frames), c.result) << c.file;
    auto messages = local.messages();
    ASSERT_EQ(messages.size(), 1u) << c.file;
    EXPECT_EQ(messages[0].text, c.message);
    EXPECT_EQ(messages[0].title, c.title);
    EXPECT_EQ(messages[0].icon, MessageIcon::Warning);
  }
}

TEST_F(PrepareOutputTest, LogoWithAGoodHeaderButBrokenDataGivesTheReadError) {
  ASSERT_TRUE(runConvert("-size 20x20 xc:blue " + path("whole.png")));
  std::FILE* in = std::fopen(path("whole.png").c_str(), "rb");
  // A PNG opens with an 8-byte signature and a 25-byte header chunk that holds the dimensions. 40
  // bytes keep those 33 and cut the next chunk short, so format and size can be read but the
  // pixels cannot.
  char head[40];
  ASSERT_EQ(std::fread(head, 1, sizeof head, in), sizeof head);
  std::fclose(in);
  writeBytes(path("cut.png"), std::string(head, sizeof head));
  useLogo(path("cut.png"));
  EXPECT_EQ(prepareOutput(settings, frames), PrepareResult::LogoUnreadable);
  // rfind with position 0 returns 0 only when the text starts with this prefix, which leaves the
  // rest of the library's message open.
  EXPECT_EQ(onlyMessage().rfind("MagickReadImage(图标文件) 发生错误：\n\nmain unknown 4881 ", 0), 0u)
      << onlyMessage();
  EXPECT_EQ(recorder.messages()[0].title, "错误");
  EXPECT_EQ(recorder.messages()[0].icon, MessageIcon::Error);
  EXPECT_FALSE(focusesLogoChooser(PrepareResult::LogoUnreadable));
}

TEST_F(PrepareOutputTest, FailedCheckKeepsThePreparedLogoAndUncheckingDropsIt) {
  ASSERT_TRUE(runConvert("-size 40x20 xc:blue " + path("logo.jpg")));
  useLogo(path("logo.jpg"), 5);
  ASSERT_EQ(prepareOutput(settings, frames), PrepareResult::Ready);
  ASSERT_TRUE(settings.logo);
  // Position 5 centres the logo: (400 - 40) / 2 = 180 and (300 - 20) / 2 = 140.
  EXPECT_EQ(settings.logoX, 180);
  EXPECT_EQ(settings.logoY, 140);
  // Kept only to compare identity later; settings.logo still owns the wand.
  MagickWand* prepared = settings.logo.get();

  useLogo(path("absent.png"));
  EXPECT_EQ(prepareOutput(settings, frames), PrepareResult::LogoMissing);
  EXPECT_EQ(settings.logo.get(), prepared);

  // The path still names the absent file, so Ready shows that a disabled logo is not checked at
  // all, and the wand prepared earlier is released.
  settings.logoEnabled = false;
  EXPECT_EQ(prepareOutput(settings, frames), PrepareResult::Ready);
  EXPECT_FALSE(settings.logo);

  settings.logoEnabled = true;
  // An enabled logo with an empty path counts as no logo, not as a missing file.
  settings.logoPath.clear();
  EXPECT_EQ(prepareOutput(settings, frames), PrepareResult::Ready);
  EXPECT_FALSE(settings.logo);
}

TEST_F(PrepareOutputTest, SizeFromTheFirstFrameComesBeforeTheLogoCheck) {
  // The logo is measured against the size just taken from the first frame.
  ASSERT_TRUE(runConvert("-size 20x20 xc:red " + path("first.png")));
  // 30 x 10 would fit the 400 x 300 from SetUp but is wider than the 20 x 20 first frame, so the
  // refusal proves which size was used.
  ASSERT_TRUE(runConvert("-size 30x10 xc:blue " + path("logo.png")));
  frames.append(makeFrameEntry(path("first.png"), 0.1));
  settings.sizeFromFirstFrame = true;
  // Index 0 would turn the colour count into 0, so a remaining 256 shows that the step was not
  // reached.
  settings.colourListIndex = 0;
  settings.colourCount = 256;
  useLogo(path("logo.png"));
  EXPECT_EQ(prepareOutput(settings, frames), PrepareResult::LogoTooLarge);
  EXPECT_EQ(onlyMessage(), "选择的图标尺寸过大(30 x 10)，请选择一个不大于 20 x 20 的图标。");
  EXPECT_EQ(recorder.messages()[0].icon, MessageIcon::Warning);
  EXPECT_EQ(settings.colourCount, 256);  // a failed check stops before the colour count

  // With the first frame gone, only the size message is shown.
  frames.clear();
  frames.append(makeFrameEntry(path("deleted.png"), 0.1));
  // The logo is now missing as well, so a check that carried on after the size failure would add a
  // second message.
  useLogo(path("absent.png"));
  // The fixture's recorder already holds the message about the large logo, so this part counts
  // with its own.
  RecordingServices local;
  EXPECT_EQ(prepareOutput(settings, frames), PrepareResult::FirstFrameSizeUnreadable);
  ASSERT_EQ(local.messages().size(), 1u);
  EXPECT_EQ(local.messages()[0].text, "无法读取第1张图片的尺寸数据, 请检查图片是否被删除。");
}
