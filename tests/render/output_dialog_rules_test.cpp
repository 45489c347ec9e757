// The rules behind the custom size dialog, the margin dialog, the logo
// choice and the export commands' file names.
#include <gtest/gtest.h>

#include "app/margin_rules.h"
#include "app/settings.h"
#include "platform/registry.h"
#include "render/custom_size.h"
#include "render/export_names.h"
#include "render/logo_choice.h"
#include "render/output_settings.h"
#include "support/image_fixtures.h"
#include "support/recording_services.h"
#include "support/temp_environment.h"

TEST(CustomSize, ProportionLock) {
  struct Case {
    int w1, h1, typed;
    bool typedWidth;
    int other;
  };
  // The other side keeps the w1:h1 ratio and is rounded to the nearest pixel: at 400x300 a height
  // of 100 gives 133.3, so 133, and at 3x2 a width of 1 gives 0.67, so 1. The result never drops
  // to 0 here: at 1000x10 a width of 1 would give 0.01 but yields 1.
  for (const Case& c : {Case{400, 300, 200, true, 150}, Case{400, 300, 100, false, 133},
                        Case{3, 2, 5, true, 3}, Case{3, 2, 3, true, 2}, Case{3, 2, 1, true, 1},
                        // 2 x 1.25 = 2.5: exactly a half rounds down
                        Case{5, 4, 2, false, 2}, Case{1000, 10, 1, true, 1}}) {
    int other = c.typedWidth ? lockedHeight(c.w1, c.h1, c.typed) : lockedWidth(c.w1, c.h1, c.typed);
    EXPECT_EQ(other, c.other) << c.w1 << "x" << c.h1 << " typed " << c.typed;
  }
}

TEST(CustomSize, OkChecksInOrder) {
  struct Case {
    const char* width;
    const char* height;
    const char* message;
    SizeField focus;
  };
  // When both fields are wrong in the same way, the width is reported first, as in the rows with
  // both blank or with 15 and 10. Both ends of each range are accepted: 16 and 1920 for the width,
  // 16 and 1080 for the height.
  for (const Case& c : {
           Case{"", "", "请输入宽度", SizeField::Width},
           Case{"100", "", "请输入高度", SizeField::Height},
           Case{"15", "10", "宽度必须在 16 - 1920 之间", SizeField::Width},
           Case{"1921", "10", "宽度必须在 16 - 1920 之间", SizeField::Width},
           Case{"16", "15", "高度必须在 16 - 1080 之间", SizeField::Height},
           Case{"1920", "1081", "高度必须在 16 - 1080 之间", SizeField::Height},
           Case{"1920", "1080", "", SizeField::None},
           Case{"16", "16", "", SizeField::None},
       }) {
    CustomSizeCheck check = checkCustomSize(c.width, c.height);
    EXPECT_EQ(check.message, c.message) << c.width << "x" << c.height;
    EXPECT_EQ(check.focus, c.focus) << c.width << "x" << c.height;
    // A check is ok exactly when it carries no message.
    EXPECT_EQ(check.ok, *c.message == 0);
  }
  CustomSizeCheck check = checkCustomSize("640", "360");
  EXPECT_EQ(check.width, 640);
  EXPECT_EQ(check.height, 360);
}

// The list is changed in place: an unknown size is appended, so with four presets it becomes entry
// 4, counted from 0. Asking for the same size again finds that entry and the list stays at five.
TEST(CustomSize, SizeListFindsOrAddsTheEntry) {
  std::vector<std::string> presets = {"0x0", "200x200", "400x400", "640x360"};
  SizeListChoice existing = chooseCustomSizeEntry(presets, 400, 400);
  EXPECT_EQ(existing.entry, 2);
  EXPECT_FALSE(existing.inserted);
  SizeListChoice added = chooseCustomSizeEntry(presets, 300, 300);
  EXPECT_EQ(added.entry, 4);
  EXPECT_TRUE(added.inserted);
  EXPECT_EQ(presets.back(), "300x300");
  EXPECT_EQ(chooseCustomSizeEntry(presets, 300, 300).entry, 4);
  EXPECT_EQ(presets.size(), 5u);
}

// A margin is held as a fraction, shown as a percentage with two decimals and stored as a whole
// number of hundredths of a percent, so 12.5 percent is stored as 1250.
TEST(Margins, ShownAsPercentages) {
  EXPECT_EQ(marginFieldText(0.15001f), "15.00");
  EXPECT_EQ(marginFieldText(0.06001f), "6.00");
  EXPECT_EQ(marginFieldText(marginFromPercent(6)), "6.00");
  EXPECT_EQ(marginToStored(marginFromPercent(6)), 600);
  EXPECT_EQ(marginToStored(marginFromPercent(12.5)), 1250);
}

TEST(Margins, FieldChecksInOrder) {
  struct Case {
    // In the order centre bottom, left, right, top, bottom; the field numbers count the same way
    // from 0.
    MarginTexts texts;
    int field;
    const char* message;
  };
  // The checks run in passes over the fields: blank or only white space, then not a number, then
  // out of range. "-1" is a number and fails on its range, while "--1", ".5" and "6-" already fail
  // as numbers.
  const Case cases[] = {
      {{"", "6", "6", "6", "6"}, 0, "请输入【加文字】 位置：【中间下方】的【下边距】"},
      {{"15", " \t", "6", "6", "6"}, 1, "请输入【左边距】"},
      {{"15", "6", "", "6", "6"}, 2, "请输入【右边距】"},
      {{"15", "6", "6", "", "6"}, 3, "请输入【上边距】"},
      {{"15", "6", "6", "6", ""}, 4, "请输入【下边距】"},
      {{"a", "6", "6", "6", "6"}, 0,
       "输入的【加文字】 位置：【中间下方】的【下边距】有误！\n\n请输入一个数值, 支持小数。"},
      {{"15", ".5", "6", "6", "6"}, 1, "输入的【左边距】有误！\n\n 请输入一个数值, 支持小数。"},
      {{"15", "6", "1.2.3", "6", "6"}, 2, "输入的【右边距】有误！\n\n请输入一个数值, 支持小数。"},
      {{"15", "6", "6", "6-", "6"}, 3, "输入的【上边距】有误！\n\n请输入一个数值, 支持小数。"},
      {{"15", "6", "6", "6", "--1"}, 4, "输入的【下边距】有误！\n\n请输入一个数值, 支持小数。"},
      // Every field is a number before any range is looked at.
      {{"0", "6", "6", "6", "x"}, 4, "输入的【下边距】有误！\n\n请输入一个数值, 支持小数。"},
      {{"0", "6", "6", "6", "6"}, 0,
       "输入的【加文字】 位置：【中间下方】的下边距有误！\n\n请输入一个 0.01 ～ 49.99 范围内的值, 支持小数。"},
      {{"15", "50", "6", "6", "6"}, 1,
       "输入的【左边距】有误！\n\n请输入一个 0.01 ～ 49.99 范围内的值, 支持小数。"},
      {{"15", "6", "-1", "6", "6"}, 2,
       "输入的【右边距】有误！\n\n请输入一个 0.01 ～ 49.99 范围内的值, 支持小数。"},
      {{"15", "6", "6", "0.00", "6"}, 3,
       "输入的【上边距】有误！\n\n请输入一个 0.01 ～ 49.99 范围内的值, 支持小数。"},
      {{"15", "6", "6", "6", "99"}, 4,
       "输入的【下边距】有误！\n\n请输入一个 0.01 ～ 49.99 范围内的值, 支持小数。"},
  };
  for (const Case& c : cases) {
    MarginCheck check = checkMarginFields(c.texts);
    EXPECT_FALSE(check.ok) << c.message;
    EXPECT_EQ(check.focusField, c.field) << c.message;
    EXPECT_EQ(check.message, c.message);
  }
}

TEST(Margins, AcceptedValuesAreAppliedAndSaved) {
  IsolatedUser user;
  // Surrounding spaces and a trailing point are accepted. Each percentage becomes its hundredth
  // plus 0.000001, so 15 turns into 0.150001.
  MarginCheck check = checkMarginFields({" 15 ", "0.001", "49.99", "6.", "12.5"});
  ASSERT_TRUE(check.ok) << check.message;
  OutputSettings output;
  // Sets the output's margins and also saves them; nothing else in this test writes the values
  // read back below.
  applyMargins(output, check.fractions);
  EXPECT_FLOAT_EQ(output.textMarginCenterBottom, 0.150001f);
  EXPECT_FLOAT_EQ(output.textMarginLeft, 0.00001f + 0.000001f);
  EXPECT_FLOAT_EQ(output.textMarginBottom, 0.125001f);
  struct Stored {
    const char* name;
    uint32_t value;
  };
  // Stored as hundredths of a percent: 49.99 becomes 4999, while 0.001 is less than one unit and
  // becomes 0.
  for (const Stored& s : {Stored{settings_names::MarginCenterBottom, 1500},
                          Stored{settings_names::MarginLeft, 0},
                          Stored{settings_names::MarginRight, 4999},
                          Stored{settings_names::MarginTop, 600},
                          Stored{settings_names::MarginBottom, 1250}}) {
    // The starting value matches no expected one, so a read that left it untouched would show,
    // even for the margin stored as 0.
    uint32_t value = 12345;
    ASSERT_TRUE(readRegistryDword(RegistryRoot::CurrentUser, SettingsKey, s.name, &value));
    EXPECT_EQ(value, s.value) << s.name;
  }
}

TEST(LogoChoice, PngAndRgbJpegAcceptedCmykAndOthersRefused) {
  startMagickForTests();
  const std::string folder = makeTestFolder();
  ASSERT_TRUE(runConvert("-size 20x20 xc:red " + folder + "/logo.png"));
  ASSERT_TRUE(runConvert("-size 20x20 xc:red " + folder + "/rgb.jpg"));
  ASSERT_TRUE(runConvert("-size 20x20 xc:red -colorspace CMYK " + folder + "/cmyk.jpg"));
  ASSERT_TRUE(runConvert("-size 20x20 xc:red " + folder + "/logo.bmp"));
  // Has the right extension but no image inside, whereas logo.bmp is a real image of a refused
  // format.
  writeBytes(folder + "/fake.png", "not an image");
  RecordingServices recorder;
  EXPECT_EQ(checkLogoFile(folder + "/logo.png"), LogoCheck::Accepted);
  EXPECT_EQ(checkLogoFile(folder + "/rgb.jpg"), LogoCheck::Accepted);
  EXPECT_TRUE(recorder.messages().empty());
  EXPECT_EQ(checkLogoFile(folder + "/cmyk.jpg"), LogoCheck::CmykJpeg);
  // The count of one also shows that the two accepted files caused no message.
  ASSERT_EQ(recorder.messages().size(), 1u);
  EXPECT_EQ(recorder.messages()[0].text, CmykLogoMessage);
  EXPECT_EQ(recorder.messages()[0].title, "提示");
  EXPECT_EQ(recorder.messages()[0].icon, MessageIcon::Warning);
  // A readable BMP, a PNG in name only and a missing file all end in the same verdict and the same
  // message.
  for (const char* name : {"/logo.bmp", "/fake.png", "/absent.png"}) {
    EXPECT_EQ(checkLogoFile(folder + name), LogoCheck::Unsupported) << name;
    EXPECT_EQ(recorder.messages().back().text, UnsupportedLogoMessage);
    EXPECT_EQ(recorder.messages().back().title, "错误");
    EXPECT_EQ(recorder.messages().back().icon, MessageIcon::Warning);
  }
}

TEST(ExportNames, DefaultNamesAndExtensions) {
  // std::tm counts years from 1900 and months from 0, so 124 and 4 mean May 2024.
  std::tm time{};
  time.tm_year = 124;
  time.tm_mon = 4;
  time.tm_mday = 1;
  time.tm_hour = 9;
  time.tm_min = 30;
  time.tm_sec = 5;
  // Mode 1 names the output after the time, and mode 2 after the source file without its folder
  // and last extension, so a.b.jpg gives a.b. Modes 0 and 7 give no name.
  EXPECT_EQ(defaultOutputFileName(1, time, "/x/a.b.jpg"), "2024_05_01_093005");
  EXPECT_EQ(defaultOutputFileName(2, time, "/x/a.b.jpg"), "a.b");
  EXPECT_EQ(defaultOutputFileName(0, time, "/x/a.b.jpg"), "");
  EXPECT_EQ(defaultOutputFileName(7, time, "/x/a.b.jpg"), "");
  // An existing gif extension counts in either case; another extension is kept and .gif is added
  // after it.
  EXPECT_EQ(withGifExtension("/o/a.GIF"), "/o/a.GIF");
  EXPECT_EQ(withGifExtension("/o/a"), "/o/a.gif");
  EXPECT_EQ(withGifExtension("/o/a.png"), "/o/a.png.gif");
}
