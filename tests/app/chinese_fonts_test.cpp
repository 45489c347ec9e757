// The notice that a Chinese font package is needed: shown once when no
// installed font covers Chinese, never when one does.
#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

#include "app/chinese_fonts.h"
#include "support/recording_services.h"
#include "support/temp_environment.h"

namespace {

class ChineseFontsTest : public ::testing::Test {
protected:
  // Fontconfig with only the fonts of `folder` (none when it is empty).
  void useFontFolder(const std::string& folder) {
    writeText(user.root / "fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig><dir>" + folder +
                                            "</dir><cachedir>" + (user.root / "cache") +
                                            "</cachedir></fontconfig>\n");
    user.environment.set("FONTCONFIG_FILE", user.root / "fonts.conf");
    FcInitReinitialize();
  }
  void TearDown() override {
    user.environment.set("FONTCONFIG_FILE", std::nullopt);
    FcInitReinitialize();
  }

  IsolatedUser user;
  RecordingServices services;
};

TEST_F(ChineseFontsTest, WithoutAChineseFontTheNoticeShowsOnce) {
  makeFolder(user.root / "no-fonts");
  useFontFolder(user.root / "no-fonts");
  EXPECT_FALSE(hasChineseFont());
  EXPECT_TRUE(noticeMissingChineseFont());
  EXPECT_FALSE(noticeMissingChineseFont());
  ASSERT_EQ(services.messageTexts().size(), 1u);
  const std::string text = services.messageTexts().front();
  EXPECT_NE(text.find("fonts-noto-cjk"), std::string::npos) << text;
  EXPECT_NE(text.find("No installed font can show Chinese text"), std::string::npos) << text;
  EXPECT_NE(text.find("没有能显示中文的字体"), std::string::npos) << text;
}

TEST_F(ChineseFontsTest, AChineseFontNeedsNoNotice) {
  // The Chinese font packages the set-up installs.
  useFontFolder("/usr/share/fonts");
  EXPECT_TRUE(hasChineseFont());
  EXPECT_FALSE(noticeMissingChineseFont());
  EXPECT_TRUE(services.messageTexts().empty());
}

}  // namespace
