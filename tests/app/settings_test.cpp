/*
 * Checks how program settings travel between the registry-style text file and memory: loading,
 * falling back to defaults, writing missing values back, and saving at exit. A test typically
 * plants raw values through the fixture, runs a load, then compares both the in-memory result and
 * the file parsed afresh. Two outputs matter per load, the returned Settings and the shared
 * OutputSettings that receives colours and margins. Several rules differ on whether a rejected
 * value is overwritten in the file or merely ignored, so the file is checked as well as the
 * result.
 */
#include "app/settings.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <vector>

#include "platform/app_paths.h"
#include "platform/path_rules.h"
#include "platform/registry.h"
#include "platform/registry_file.h"
#include "render/output_settings.h"
#include "support/temp_environment.h"

namespace names = settings_names;

namespace {
constexpr RegistryRoot Root = RegistryRoot::CurrentUser;

// GoogleTest builds a new fixture for each test, so stored values and environment changes are made
// against that test's own IsolatedUser. Within one test the file persists, and successive loads
// build on what earlier ones wrote.
class SettingsTest : public ::testing::Test {
protected:
  // appPaths() hands out shared state by reference, so the old value is kept here and put back in
  // TearDown; otherwise later tests in the same process would see this test's folders. Both
  // folders are created because the fallback rules expect the desktop to exist and the default
  // save folder is made inside the program folder.
  void SetUp() override {
    saved = appPaths();
    appPaths().executableFolder = user.root / "program";
    appPaths().programFolder = user.root / "program";
    appPaths().desktopFolder = user.home + "/Desktop";
    makeFolder(appPaths().programFolder);
    makeFolder(appPaths().desktopFolder);
  }
  void TearDown() override { appPaths() = saved; }

  // Settings starts fresh on each call, but output is the fixture's member and carries over, so a
  // second load in one test must overwrite what the first one left there.
  Settings load() {
    Settings settings;
    loadSettings(settings, output);
    return settings;
  }
  // ASSERT_TRUE returns from this helper alone. After a failed write the calling test still runs
  // on and reports further failures.
  void storeDword(const char* name, uint32_t value) {
    ASSERT_TRUE(writeRegistryDword(Root, SettingsKey, name, value));
  }
  // The size passed counts the terminating null byte, hence the + 1.
  void storeText(const char* name, const std::string& text) {
    ASSERT_TRUE(writeRegistryString(Root, SettingsKey, name, text.c_str(), text.size() + 1));
  }
  // Parses the file anew on each call, so a document kept in a variable is a snapshot and does not
  // show later writes.
  RegistryDocument stored() { return parseRegistryText(readText(registryFilePath())); }
  // The value names in the order they stand in the file: new values are
  // appended, so this is the order in which they were first written.
  std::vector<std::string> storedOrder() {
    std::vector<std::string> result;
    // The loop names a data member of the temporary document directly, which keeps the whole
    // document alive for the loop. Reaching the lines through a function that returns a reference
    // would not extend its life before C++23.
    for (const RegistryLine& line : stored().lines)
      if (line.kind == RegistryLine::Kind::Value) result.push_back(line.name);
    return result;
  }
  // For tests that care which values exist but not where; a set also hides a name written twice,
  // which storedOrder() would show.
  std::set<std::string> storedNames() {
    std::set<std::string> result;
    for (const RegistryLine& line : stored().lines)
      if (line.kind == RegistryLine::Kind::Value) result.insert(line.name);
    return result;
  }

  IsolatedUser user;
  AppPaths saved;
  OutputSettings output;
};
}  // namespace

TEST_F(SettingsTest, FirstRunWritesExactlyTheEightDefaults) {
  Settings settings = load();
  RegistryDocument document = stored();
  auto dword = [&](const char* name) { return findRegistryValue(document, SettingsKey, name)->dword; };
  EXPECT_EQ(storedNames(),
            (std::set<std::string>{names::BackgroundFill, names::DefaultFrameDelay,
                                   names::DefaultFileName, names::H264Profile,
                                   names::CloseButtonStatus, names::Mp4SaveQuality,
                                   names::GifCompletedAlert, names::Mp4CompletedAlert}));
  EXPECT_EQ(dword(names::BackgroundFill), 1u);
  // The delay is stored as text, unlike the other seven defaults, which are numbers.
  EXPECT_EQ(findRegistryValue(document, SettingsKey, names::DefaultFrameDelay)->text, "0.2");
  EXPECT_EQ(dword(names::DefaultFileName), 0u);
  EXPECT_EQ(dword(names::H264Profile), 2u);
  EXPECT_EQ(dword(names::CloseButtonStatus), 0u);
  EXPECT_EQ(dword(names::Mp4SaveQuality), 2u);
  EXPECT_EQ(dword(names::GifCompletedAlert), 1u);
  EXPECT_EQ(dword(names::Mp4CompletedAlert), 1u);

  std::string saveFolder = appPaths().programFolder + "/我的动态图";
  // SetUp makes the program folder but not this one inside it, so its presence shows that loading
  // creates it.
  EXPECT_TRUE(std::filesystem::is_directory(saveFolder));
  EXPECT_EQ(settings.gifSaveFolder, saveFolder);
  EXPECT_EQ(settings.mp4SaveFolder, saveFolder);
  // These three folders fall back to the desktop in memory only: no folder name is among the eight
  // values written above.
  EXPECT_EQ(settings.imageFolder, appPaths().desktopFolder);
  EXPECT_EQ(settings.logoFolder, appPaths().desktopFolder);
  EXPECT_EQ(settings.importFolder, appPaths().desktopFolder);
  EXPECT_FLOAT_EQ(settings.defaultFrameDelay, 0.2f);
  EXPECT_EQ(output.backgroundColour, "#ffffff");
  EXPECT_FLOAT_EQ(output.textMarginCenterBottom, 0.15001f);
  EXPECT_FLOAT_EQ(output.textMarginLeft, 0.06001f);
  EXPECT_EQ(settings.vendorUrl, "");

  // A second start finds everything and writes nothing.
  std::string before = readText(registryFilePath());
  load();
  EXPECT_EQ(readText(registryFilePath()), before);
}

TEST_F(SettingsTest, MissingValuesAreWrittenBackInTheLoadOrder) {
  load();
  EXPECT_EQ(storedOrder(),
            (std::vector<std::string>{names::BackgroundFill, names::DefaultFrameDelay,
                                      names::DefaultFileName, names::H264Profile,
                                      names::CloseButtonStatus, names::Mp4SaveQuality,
                                      names::GifCompletedAlert, names::Mp4CompletedAlert}));

  // With some values present, only the missing ones follow them, still in order.
  std::filesystem::remove(registryFilePath());
  // Stored in an order unlike the load order, so that a load which moved or rewrote the existing
  // values would show up in the comparison below.
  storeDword(names::Mp4SaveQuality, 3);
  storeDword(names::DefaultFileName, 1);
  // Present but unreadable as a number: it is replaced by the default in its own place, third in
  // the file, and not appended again at the end.
  storeText(names::DefaultFrameDelay, "no number");
  load();
  EXPECT_EQ(storedOrder(),
            (std::vector<std::string>{names::Mp4SaveQuality, names::DefaultFileName,
                                      names::DefaultFrameDelay, names::BackgroundFill,
                                      names::H264Profile, names::CloseButtonStatus,
                                      names::GifCompletedAlert, names::Mp4CompletedAlert}));
  // The pointer leads into the temporary document, which lives until the end of this statement;
  // storing the pointer for later use would leave it dangling.
  EXPECT_EQ(findRegistryValue(stored(), SettingsKey, names::Mp4SaveQuality)->dword, 3u);
  EXPECT_EQ(findRegistryValue(stored(), SettingsKey, names::DefaultFrameDelay)->text, "0.2");
}

TEST_F(SettingsTest, StoredValuesAreKeptAsTheyAre) {
  storeDword(names::H264Profile, 5);
  storeDword(names::CloseButtonStatus, 1);
  storeDword(names::Mp4SaveQuality, 4);
  storeDword(names::GifCompletedAlert, 0);
  storeDword(names::DefaultFileName, 2);
  Settings settings = load();
  EXPECT_EQ(settings.h264Profile, 5);  // any number but 0 and 1 is High
  EXPECT_EQ(settings.closeButtonAction, 1);
  EXPECT_EQ(settings.mp4SaveQuality, 4);
  EXPECT_EQ(settings.gifCompletedAlert, 0);
  // Not stored above, so this is the default filled in beside the five values that were kept.
  EXPECT_EQ(settings.mp4CompletedAlert, 1);
  EXPECT_EQ(settings.defaultFileNameMode, 2);
  // The odd profile number stays 5 in the file and is not normalised to the default 2.
  EXPECT_EQ(findRegistryValue(stored(), SettingsKey, names::H264Profile)->dword, 5u);
}

// A text is accepted if it fits in 8 GBK bytes, begins with a number and lies within 0 to 60, both
// ends included. Trailing text is tolerated and kept. Anything else loads as 0.2 and is
// overwritten in the file. "99999999" has 8 characters, so it fails on range and not on length;
// "nan" compares false with any bound, so a check looking only for too small or too large would
// let it pass.
TEST_F(SettingsTest, TheDelayTextRule) {
  struct Case {
    const char* stored;
    float delay;
    const char* storedAfter;
  } cases[] = {
      {"0.35", 0.35f, "0.35"},
      {"12.34567", 12.34567f, "12.34567"},  // 8 characters fit the buffer
      {"123456789", 0.2f, "0.2"},           // 9 do not
      // Outside what the delay dialog allows (0 to 60 s): a bad value.
      {"60", 60.0f, "60"},
      {"0", 0.0f, "0"},
      {"60.01", 0.2f, "0.2"},
      {"-1", 0.2f, "0.2"},
      {"99999999", 0.2f, "0.2"},
      {"1e30", 0.2f, "0.2"},
      {"inf", 0.2f, "0.2"},
      {"abc", 0.2f, "0.2"},
      {"", 0.2f, "0.2"},
      {"nan", 0.2f, "0.2"},
      {"2", 2.0f, "2"},
      // Measured in GBK bytes: 7 (9 in UTF-8) fit, 9 do not.
      {"0.3秒秒", 0.3f, "0.3秒秒"},
      {"0.3秒秒秒", 0.2f, "0.2"},
  };
  for (const Case& c : cases) {
    storeText(names::DefaultFrameDelay, c.stored);
    Settings settings = load();
    EXPECT_FLOAT_EQ(settings.defaultFrameDelay, c.delay) << c.stored;
    EXPECT_EQ(findRegistryValue(stored(), SettingsKey, names::DefaultFrameDelay)->text,
              c.storedAfter)
        << c.stored;
  }
}

// A stored number n becomes n / 10000 + 0.000001, so 499 gives 0.0499 + 0.000001 = 0.049901. Zero
// and numbers from 5000 up give the margin's default instead.
TEST_F(SettingsTest, TheMarginRule) {
  struct Case {
    uint32_t stored;
    float margin;
  } cases[] = {
      {5000, 0.06001f}, {0, 0.06001f}, {499, 0.049901f}, {4999, 0.499901f},
      {1500, 0.150001f}, {0xFFFFFFFF, 0.06001f},
  };
  for (const Case& c : cases) {
    storeDword(names::MarginLeft, c.stored);
    load();
    // The tolerance is a tenth of the 0.000001 offset, so a conversion that forgot the offset
    // would fail.
    EXPECT_NEAR(output.textMarginLeft, c.margin, 1e-7) << c.stored;
    // Unlike a bad delay, a rejected margin is left in the file as it was.
    EXPECT_EQ(findRegistryValue(stored(), SettingsKey, names::MarginLeft)->dword, c.stored);
  }
  // The centre-bottom margin has its own default, 0.15001, where the left and top ones use
  // 0.06001. The top margin is never stored here, so it shows the default for a missing value.
  storeDword(names::MarginCenterBottom, 5000);
  storeDword(names::MarginBottom, 2000);
  load();
  EXPECT_FLOAT_EQ(output.textMarginCenterBottom, 0.15001f);
  EXPECT_NEAR(output.textMarginBottom, 0.200001f, 1e-7);
  EXPECT_FLOAT_EQ(output.textMarginTop, 0.06001f);
  // The way back drops the offset: 0.150001 * 10000 is about 1500.01 and gives 1500, so a margin
  // survives loading and saving unchanged.
  EXPECT_EQ(marginToStored(0.150001f), 1500);
}

TEST_F(SettingsTest, TheBackgroundFillGivesTheColour) {
  struct Case {
    uint32_t mode;
    const char* colour;
  } cases[] = {{0, "none"}, {1, "#ffffff"}, {2, "#000000"}, {3, "none"}, {7, "#ffffff"}};
  for (const Case& c : cases) {
    storeDword(names::BackgroundFill, c.mode);
    load();
    // An unknown mode such as 7 is kept as the mode, and only the colour falls back to white.
    EXPECT_EQ(output.backgroundMode, static_cast<int>(c.mode));
    EXPECT_EQ(output.backgroundColour, c.colour) << c.mode;
  }
}

TEST_F(SettingsTest, RememberedFoldersFallBackWhenTheyAreGone) {
  std::string logo = user.root / "logos";
  std::string gifs = user.root / "gifs";
  makeFolder(logo);
  makeFolder(gifs);
  storeText(names::LogoFolder, logo);
  storeText(names::GifSaveFolder, gifs);
  storeText(names::ImageFolder, user.root / "never-there");
  Settings settings = load();
  EXPECT_EQ(settings.logoFolder, logo);
  EXPECT_EQ(settings.gifSaveFolder, gifs);
  EXPECT_EQ(settings.imageFolder, appPaths().desktopFolder);

  // filesystem::remove takes a directory only when it is empty and throws otherwise, so this also
  // relies on the first load having put nothing into these folders.
  std::filesystem::remove(logo);
  std::filesystem::remove(gifs);
  settings = load();
  EXPECT_EQ(settings.logoFolder, appPaths().desktopFolder);
  // The GIF folder falls back to the program's own save folder, not to the desktop, and the
  // vanished folder is not created again.
  EXPECT_EQ(settings.gifSaveFolder, appPaths().programFolder + "/我的动态图");
  EXPECT_FALSE(std::filesystem::exists(gifs));
  // The stored folder stays until the program saves its folders at exit.
  EXPECT_EQ(findRegistryValue(stored(), SettingsKey, names::LogoFolder)->text, logo);
}

TEST_F(SettingsTest, AFolderOverThePathLimitIsNotUsed) {
  std::string deep = user.root.path();
  while (deep.size() < 270) deep += "/" + std::string(40, 'd');
  // The folder really exists, so the fallback below can come only from its length. Each step of
  // the loop adds 41 bytes, with names short enough for the file system to accept.
  makeFolder(deep);
  storeText(names::ImportFolder, deep);
  EXPECT_EQ(load().importFolder, appPaths().desktopFolder);

  // Counted in GBK bytes: a folder of Chinese names over 260 UTF-8 bytes
  // but under 260 GBK bytes is kept.
  std::string chinese = user.root.path();
  // Four levels of 1 + 25 * 3 bytes add 304 bytes in UTF-8, but 4 * (1 + 25 * 2) = 204 in GBK.
  // That leaves 56 bytes for the temporary root; with a longer root the ASSERT_LE below stops the
  // test before it can mislead.
  for (int level = 0; level < 4; ++level) {
    chinese += "/";
    for (int i = 0; i < 25; ++i) chinese += "图";
  }
  ASSERT_GT(chinese.size(), 260u);
  ASSERT_LE(pathLimitLength(chinese), PathLimit);
  makeFolder(chinese);
  storeText(names::ImportFolder, chinese);
  EXPECT_EQ(load().importFolder, chinese);
}

TEST_F(SettingsTest, ExitSavesTheFoldersAndTheQuality) {
  Settings settings = load();
  // None of these folders needs to exist: saving writes the texts as given, and the check for
  // existence belongs to loading.
  settings.imageFolder = "/images";
  settings.gifSaveFolder = "/gifs";
  settings.mp4SaveFolder = "/mp4s";
  settings.logoFolder = "/logos";
  settings.importFolder = "/imports 我的";
  settings.mp4SaveQuality = 4;
  saveExitSettings(settings);
  RegistryDocument document = stored();
  EXPECT_EQ(findRegistryValue(document, SettingsKey, names::ImageFolder)->text, "/images");
  EXPECT_EQ(findRegistryValue(document, SettingsKey, names::GifSaveFolder)->text, "/gifs");
  EXPECT_EQ(findRegistryValue(document, SettingsKey, names::Mp4SaveFolder)->text, "/mp4s");
  EXPECT_EQ(findRegistryValue(document, SettingsKey, names::LogoFolder)->text, "/logos");
  EXPECT_EQ(findRegistryValue(document, SettingsKey, names::ImportFolder)->text, "/imports 我的");
  EXPECT_EQ(findRegistryValue(document, SettingsKey, names::Mp4SaveQuality)->dword, 4u);
}

TEST_F(SettingsTest, TheRecorderLoadsItsOwnFourValues) {
  // Peeking has to come before the first storeDword, which creates the file; only then can the
  // next check prove that peeking writes nothing.
  RecordingOptions peeked = peekRecordingOptions();
  EXPECT_EQ(peeked.recordJpegQuality, 90);
  EXPECT_FALSE(std::filesystem::exists(registryFilePath()));

  storeDword(names::RecordJpegQuality, 75);
  RecordingOptions options = loadRecordingOptions();
  EXPECT_EQ(options.recordFileFormat, 0);
  EXPECT_EQ(options.recordJpegQuality, 75);
  EXPECT_EQ(options.recordMousePointer, 0);
  EXPECT_EQ(options.recordHideCaptionWhenMaximized, 1);
  // Loading the recorder's options adds the three missing values and none of the eight that
  // loadSettings writes, so the two groups fill in their defaults independently.
  EXPECT_EQ(storedNames(),
            (std::set<std::string>{names::RecordFileFormat, names::RecordJpegQuality,
                                   names::RecordMousePointer, names::RecordHideCaption}));
  EXPECT_EQ(findRegistryValue(stored(), SettingsKey, names::RecordHideCaption)->dword, 1u);
  EXPECT_EQ(findRegistryValue(stored(), SettingsKey, names::RecordJpegQuality)->dword, 75u);
}

TEST_F(SettingsTest, TheVendorAddress) {
  EXPECT_EQ(load().vendorUrl, "");
  storeText(names::VendorUrl, "http://127.0.0.1:8080/");
  // The final slash is dropped, so a path beginning with a slash can be appended without doubling
  // it.
  EXPECT_EQ(load().vendorUrl, "http://127.0.0.1:8080");
  // The variable beats the stored address from here on, so the stored one had to be checked first.
  user.environment.set("PELORIN_GIF_VENDOR_URL", "http://127.0.0.1:9000");
  EXPECT_EQ(load().vendorUrl, "http://127.0.0.1:9000");
  EXPECT_FALSE(storedNames().count("PELORIN_GIF_VENDOR_URL"));
}

// Blanks around either text are trimmed. A suffix needs a leading dot with a name after it and no
// blank inside; an address must be four numbers up to 255, without a port and not IPv6. Texts that
// break these rules load as empty.
TEST_F(SettingsTest, TheVendorNameResolutionFallback) {
  Settings fresh = load();
  EXPECT_EQ(fresh.vendorDomainSuffix, "");
  EXPECT_EQ(fresh.vendorFallbackAddress, "");
  struct Case {
    const char* suffix;
    const char* address;
    const char* loadedSuffix;
    const char* loadedAddress;
  } cases[] = {
      {".example.com", "203.0.113.7", ".example.com", "203.0.113.7"},
      {" .example.com\t", " 127.0.0.1 ", ".example.com", "127.0.0.1"},
      {"example.com", "203.0.113", "", ""},
      {".", "256.1.1.1", "", ""},
      {"..example.com", "::1", "", ""},
      {".exa mple.com", "203.0.113.7:80", "", ""},
  };
  for (const Case& c : cases) {
    storeText(names::VendorDomainSuffix, c.suffix);
    storeText(names::VendorIpv4Address, c.address);
    Settings settings = load();
    EXPECT_EQ(settings.vendorDomainSuffix, c.loadedSuffix) << c.suffix;
    EXPECT_EQ(settings.vendorFallbackAddress, c.loadedAddress) << c.address;
  }
  user.environment.set("PELORIN_GIF_VENDOR_DOMAIN_SUFFIX", ".vendor.test");
  user.environment.set("PELORIN_GIF_VENDOR_IPV4", "127.0.0.2");
  Settings overridden = load();
  EXPECT_EQ(overridden.vendorDomainSuffix, ".vendor.test");
  EXPECT_EQ(overridden.vendorFallbackAddress, "127.0.0.2");
  // Set but empty: the variable still wins, and means no fallback.
  user.environment.set("PELORIN_GIF_VENDOR_IPV4", "");
  EXPECT_EQ(load().vendorFallbackAddress, "");
  // Only the vendor values, without folders (start-up reads them first).
  Settings vendorOnly;
  loadVendorSettings(vendorOnly);
  EXPECT_EQ(vendorOnly.vendorDomainSuffix, ".vendor.test");
  EXPECT_EQ(vendorOnly.imageFolder, "");
}

TEST_F(SettingsTest, AnUnwritableStoreGivesTheDefaults) {
  writeText(user.root / "file", "x");
  // The path runs through a regular file, so no directory can be created there, whatever rights
  // the user running the tests has.
  user.environment.set("PELORIN_GIF_CONFIG_DIR", user.root / "file/settings");
  Settings settings = load();
  EXPECT_FLOAT_EQ(settings.defaultFrameDelay, 0.2f);
  EXPECT_EQ(settings.h264Profile, 2);
  EXPECT_EQ(settings.mp4SaveQuality, 2);
  EXPECT_EQ(output.backgroundColour, "#ffffff");
  saveExitSettings(settings);  // fails quietly
  EXPECT_EQ(loadRecordingOptions().recordJpegQuality, 90);
}

TEST_F(SettingsTest, ADamagedStoreKeepsWhatStillParses) {
  makeFolder(user.settingsFolder);
  writeText(registryFilePath(),
            "[HKEY_CURRENT_USER\\SOFTWARE\\PelorinGIF]\n"
            "\"h264_profile\"=dword:00000001\n"
            "\"gif_bg_fill_color\"=dword:zz\n"
            "\xc3\x28 not a line of ours\n");
  Settings settings = load();
  EXPECT_EQ(settings.h264Profile, 1);
  // "zz" is not hexadecimal, so the fill mode counts as missing and takes its default 1, while the
  // intact line before it still loads.
  EXPECT_EQ(output.backgroundMode, 1);
  // Loading adds missing defaults to this same file, so the rewrite must carry lines it cannot
  // parse through byte for byte, including the invalid UTF-8 pair.
  std::string after = readText(registryFilePath());
  EXPECT_NE(after.find("\"gif_bg_fill_color\"=dword:zz\n"), std::string::npos);
  EXPECT_NE(after.find("\xc3\x28 not a line of ours\n"), std::string::npos);
  EXPECT_EQ(findRegistryValue(stored(), SettingsKey, names::H264Profile)->dword, 1u);
}

// "不超过 … MB": read without writing a default, remembered once set, and a
// stored text that is no size keeps the default.
TEST_F(SettingsTest, GifSizeTargetIsRememberedOnceSet) {
  Settings first = load();
  EXPECT_EQ(first.gifMaxSizeOn, 0);
  EXPECT_EQ(first.gifMaxSizeText, "10");
  // -1 stands for no limit while the switch is off, even though a size text of "10" is already
  // present.
  EXPECT_EQ(gifMaxSizeBytes(first), -1);
  first.gifMaxSizeOn = 1;
  first.gifMaxSizeText = "8.5";
  saveGifMaxSize(first);
  Settings again = load();
  EXPECT_EQ(again.gifMaxSizeOn, 1);
  EXPECT_EQ(again.gifMaxSizeText, "8.5");
  // Megabytes are decimal here: 8.5 * 1000000 = 8500000, where units of 1048576 would give
  // 8912896.
  EXPECT_EQ(gifMaxSizeBytes(again), 8500000);
  storeText(settings_names::GifMaxSizeText, "lots");
  EXPECT_EQ(load().gifMaxSizeText, "10");
}
