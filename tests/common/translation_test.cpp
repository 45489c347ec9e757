// The catalogue lookup: the reader of the binary catalogue, the choice of the
// language, and the build's own catalogues looked up under the C locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <string>

#include "common/mo_catalogue.h"
#include "common/text.h"
#include "common/translation.h"
#include "support/temp_environment.h"

namespace {

// A binary catalogue made by msgfmt from `po`.
std::string compiledCatalogue(const TempFolder& folder, const std::string& po) {
  // Both files get fixed names, so a second call with the same folder replaces the first
  // catalogue. The path returned is good for as long as the folder exists.
  writeText(folder / "t.po", po);
  const std::string command = "msgfmt -o '" + (folder / "t.mo") + "' '" + (folder / "t.po") + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  return folder / "t.mo";
}

// The entry with the empty msgid is the header and names the character set. The last entry has no
// translation, to test that its identifier is shown instead.
const char* const SamplePo =
    "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
    "msgid \"添加图片\"\nmsgstr \"Add images\"\n\n"
    "msgid \"%d 张图片\"\nmsgstr \"%d images\"\n\n"
    "msgid \"未译\"\nmsgstr \"\"\n";

// The loaded catalogue is shared by the whole process, so each test has to give it back.
class TranslationTest : public ::testing::Test {
protected:
  // Without this, a later test would find the translations of an earlier one still in use.
  void TearDown() override { unloadCatalogue(); }
};

TEST_F(TranslationTest, ReadsTheCatalogueMsgfmtWrites) {
  TempFolder folder;
  const std::string path = compiledCatalogue(folder, SamplePo);
  std::optional<MoCatalogue> catalogue = parseMoCatalogue(readText(path));
  ASSERT_TRUE(catalogue);
  EXPECT_STREQ(catalogue->texts.at("添加图片"), "Add images");
  EXPECT_STREQ(catalogue->texts.at("%d 张图片"), "%d images");
  // The header and texts without a translation give nothing.
  EXPECT_EQ(catalogue->texts.count(""), 0u);
  // Were it kept as an empty string, the user would see a blank label in place of the Chinese
  // text.
  EXPECT_EQ(catalogue->texts.count("未译"), 0u);
}

TEST_F(TranslationTest, RefusesWhatIsNotACatalogue) {
  TempFolder folder;
  const std::string whole = readText(compiledCatalogue(folder, SamplePo));
  // An empty file, plain text, the first half of a real catalogue, and a file of the right length
  // with the wrong content throughout.
  for (const std::string& bytes : {std::string(), std::string("not a catalogue at all"),
                                   whole.substr(0, whole.size() / 2), std::string(whole.size(), '\xde')})
    EXPECT_FALSE(parseMoCatalogue(bytes)) << bytes.size();
  // The first original text's offset (after its length in the table that
  // word 3 locates) pointing outside the file.
  std::string broken = whole;
  // Joins the two low bytes of word 3, low byte first: 28 and 0 give 28. Two bytes are enough
  // because this small catalogue is far shorter than 65536 bytes.
  const size_t table = static_cast<unsigned char>(whole[12]) | static_cast<unsigned char>(whole[13]) << 8;
  // Bytes 4 to 7 of the table are the offset in its first pair of length and offset. All else
  // stays valid, so the refusal has to come from checking this offset.
  for (size_t i = 4; i < 8; ++i) broken[table + i] = '\xff';
  EXPECT_FALSE(parseMoCatalogue(broken));
}

TEST_F(TranslationTest, LoadedCatalogueTranslatesAndKeepsUnknownTexts) {
  TempFolder folder;
  // From here on tx looks texts up in the loaded catalogue; a text it does not hold, or holds
  // untranslated, comes back as it was given.
  ASSERT_TRUE(loadCatalogue(compiledCatalogue(folder, SamplePo)));
  EXPECT_STREQ(tx("添加图片"), "Add images");
  EXPECT_EQ(format(tx("%d 张图片"), 3), "3 images");
  EXPECT_STREQ(tx("未译"), "未译");
  EXPECT_EQ(tx(std::string("没有的文字")), "没有的文字");
  EXPECT_FALSE(loadCatalogue(folder / "missing.mo"));
  unloadCatalogue();
  EXPECT_STREQ(tx("添加图片"), "添加图片");
}

TEST_F(TranslationTest, LocaleGivesChineseOnlyForZh) {
  // The language part alone decides, with or without a country and a character set. An empty name
  // counts as English, like C and POSIX.
  const struct {
    const char* locale;
    Language expected;
  } cases[] = {{"zh_CN.UTF-8", Language::Chinese}, {"zh_TW", Language::Chinese},
               {"zh", Language::Chinese},          {"C", Language::English},
               {"POSIX", Language::English},       {"C.UTF-8", Language::English},
               {"en_US.UTF-8", Language::English}, {"de_DE.UTF-8", Language::English},
               {"", Language::English}};
  for (const auto& c : cases) EXPECT_EQ(languageOfLocale(c.locale), c.expected) << c.locale;
}

TEST_F(TranslationTest, OverrideThenStoredChoiceThenLocale) {
  using C = LanguageChoice;
  using L = Language;
  // A known override beats the stored choice, and the stored choice beats the locale. "fr" is not
  // a known override and is passed over: with System stored, zh_CN then gives Chinese, and with
  // English stored the result is English.
  const struct {
    const char* override;
    C stored;
    const char* locale;
    L expected;
  } cases[] = {
      {"", C::System, "zh_CN.UTF-8", L::Chinese}, {"", C::System, "C", L::English},
      {"", C::English, "zh_CN.UTF-8", L::English}, {"", C::Chinese, "C", L::Chinese},
      {"en", C::Chinese, "zh_CN.UTF-8", L::English}, {"zh", C::English, "C", L::Chinese},
      {"fr", C::System, "zh_CN", L::Chinese},      {"fr", C::English, "zh_CN", L::English},
  };
  for (const auto& c : cases)
    EXPECT_EQ(chooseLanguage(c.override, c.stored, c.locale), c.expected)
        << c.override << " " << static_cast<int>(c.stored) << " " << c.locale;
}

TEST_F(TranslationTest, MessagesLocaleFollowsTheCLibrarysOrder) {
  ScopedEnvironment environment;
  // All three variables are removed first, or the settings of the machine that runs the test would
  // decide the result.
  environment.set("LC_ALL", std::nullopt);
  environment.set("LC_MESSAGES", std::nullopt);
  environment.set("LANG", std::nullopt);
  EXPECT_EQ(messagesLocale(), "C");
  environment.set("LANG", "zh_CN.UTF-8");
  EXPECT_EQ(messagesLocale(), "zh_CN.UTF-8");
  environment.set("LC_MESSAGES", "en_GB.UTF-8");
  EXPECT_EQ(messagesLocale(), "en_GB.UTF-8");
  // Set but empty counts as not set: LC_ALL would otherwise win over LC_MESSAGES, as it does two
  // lines further on.
  environment.set("LC_ALL", "");
  EXPECT_EQ(messagesLocale(), "en_GB.UTF-8");
  environment.set("LC_ALL", "zh_TW.UTF-8");
  EXPECT_EQ(messagesLocale(), "zh_TW.UTF-8");
}

// The build's catalogues, under the C locale in which the C library's own
// lookup would hand every identifier back.
TEST_F(TranslationTest, BuildCataloguesWorkUnderTheCLocale) {
  ScopedEnvironment environment;
  environment.set("LANG", "C");
  environment.set("LC_ALL", "C");
  environment.set("LANGUAGE", "en");
  // This variable would override the locale, which is what should decide here.
  environment.set("PELORIN_GIF_LANGUAGE", std::nullopt);
  // Changing the environment does not alter the locale of a running process; this call does.
  std::setlocale(LC_ALL, "C");
  // The folder does not exist, so the English texts below cannot come from catalogue files in it.
  useLanguage(chooseLanguage(LanguageChoice::System), "/nonexistent");
  EXPECT_EQ(currentLanguage(), Language::English);
  EXPECT_STREQ(tx("导入文件"), "Import file");
  EXPECT_STREQ(tx("生成gif动态图"), "Make GIF");
  // The identifiers are the Chinese texts themselves, so Chinese gives each one back unchanged.
  useLanguage(Language::Chinese, "/nonexistent");
  EXPECT_STREQ(tx("导入文件"), "导入文件");
  // Leaves a UTF-8 locale for the tests that run after this one in the same process.
  std::setlocale(LC_ALL, "C.UTF-8");
}

TEST_F(TranslationTest, PositionalArgumentsLetATranslationReorder) {
  // The number before the dollar sign picks the argument, so a translation can change the order
  // while the calling code stays the same.
  EXPECT_EQ(format("%2$s, %1$s", "a", "b"), "b, a");
  EXPECT_EQ(format("%2$d/%1$s", "x", 7), "7/x");
  // The English disk-space text names the free space before the folder.
  ScopedEnvironment environment;
  useLanguage(Language::English, "/nonexistent");
  // The caller passes the folder, the free space and a further text, empty here. Taken in plain
  // order, the English would read "only /tmp left in 1 MB".
  EXPECT_EQ(format(tx("磁盘空间不足：%s 只剩 %s。%s"), "/tmp", "1 MB", ""),
            "Not enough disk space: only 1 MB left in /tmp.");
}

}  // namespace
