#include "app/startup.h"

#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <memory>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wand/MagickWand.h>

extern "C" {
#include <libavutil/log.h>
}

#include "image/magick_environment.h"
#include "net/error_report.h"
#include "platform/crash_handler.h"
#include "platform/registry.h"
#include "support/local_http_server.h"
#include "support/recording_services.h"
#include "support/temp_environment.h"

namespace {
mode_t modeOf(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// In a child process: prints what failed and ends with 1, or ends with 0.
#define CHILD_CHECK(condition)                                   \
  do {                                                           \
    if (!(condition)) {                                          \
      std::fprintf(stderr, "check failed: %s\n", #condition);    \
      std::_Exit(1);                                             \
    }                                                            \
  } while (0)

// A folder standing for the executable's, with a bundled image library
// holding the given files.
std::string bundledProgram(const TempFolder& root, std::initializer_list<const char*> files) {
  std::string folder = root / "program";
  makeFolder(folder + "/modules/coders");
  for (const char* file : files) writeText(folder + "/" + file, "");
  return folder;
}

StartupHooks printingHooks() {
  StartupHooks hooks;
  hooks.reportError = [](const std::string& label, const std::string& text) {
    std::fprintf(stderr, "report: %s: %s\n", label.c_str(), text.c_str());
  };
  hooks.openWebPage = [](const std::string& address) {
    std::fprintf(stderr, "open: %s\n", address.c_str());
  };
  return hooks;
}

// Records like RecordingServices and also prints each message with its
// title and icon, so that a death test can see them.
class PrintingServices : public RecordingServices {
public:
  int showMessage(const MessageRequest& request) override {
    std::fprintf(stderr, "[%s|%d] %s\n", request.title.c_str(), static_cast<int>(request.icon),
                 request.text.c_str());
    return RecordingServices::showMessage(request);
  }
};

class StartupDeathTest : public ::testing::Test {
protected:
  // A threadsafe death test runs the whole test again in a new process, whose
  // own folders the parent never sees and whose exit skips every destructor:
  // its temporary folder goes inside the parent's, removed with it.
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    user.environment.set("TMPDIR", user.temporary);
  }
  IsolatedUser user;
};
}  // namespace

TEST(Startup, TheSizePresets) {
  std::vector<std::string> presets = sizePresetList();
  ASSERT_EQ(presets.size(), 14u);
  EXPECT_EQ(presets.front(), "0x0");
  EXPECT_EQ(presets[6], "480x270");
  EXPECT_EQ(presets.back(), "750x562");
  EXPECT_EQ(presets, (std::vector<std::string>{"0x0", "200x200", "360x200", "400x400", "430x430",
                                               "450x450", "480x270", "480x360", "640x360",
                                               "640x480", "720x404", "720x540", "750x422",
                                               "750x562"}));
}

TEST(Startup, TheArchiveViewerGuard) {
  struct Case {
    const char* folder;
    bool refused;
  } cases[] = {
      {"/home/u/AppData/Local/Temp/Rar$EXa1.234", true},
      {"/tmp/Rar$EXa1.234/gif", true},
      {"/tmp/gif", false},
      {"/home/u/$money/gif", false},
      {"/home/u/gif", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isArchiveViewerFolder(c.folder), c.refused) << c.folder;
}

TEST(Startup, TheInstallationGuards) {
  TempFolder root;
  ImageLibraryFolders folders;
  folders.coderFolder = root / "coders";
  folders.configureFolder = root / "config";
  makeFolder(folders.coderFolder);
  makeFolder(folders.configureFolder);
  EXPECT_EQ(checkInstallation(folders), startup_messages::MissingCoder);
  writeText(folders.coderFolder + "/jpeg.so", "");
  EXPECT_EQ(checkInstallation(folders), startup_messages::MissingThresholds);
  writeText(folders.configureFolder + "/thresholds.xml", "");
  EXPECT_EQ(checkInstallation(folders), "");
}

TEST(Startup, ABundledLibraryIsFoundBesideTheExecutable) {
  TempFolder root;
  ImageLibraryFolders folders;
  EXPECT_FALSE(bundledImageLibrary(root.path(), folders));
  std::string program = bundledProgram(root, {});
  ASSERT_TRUE(bundledImageLibrary(program, folders));
  EXPECT_EQ(folders.coderFolder, program + "/modules/coders");
  EXPECT_EQ(folders.configureFolder, program);
  EXPECT_EQ(folders.home, program);
}

TEST(Startup, TheProgramsConfigurationFolderStaysFirst) {
  EXPECT_EQ(configurePathWith("/own", "/lib/config/", "/user:/own:/lib/config"),
            "/own:/lib/config:/user");
  EXPECT_EQ(configurePathWith("/own", "/etc/ImageMagick-6/", ""), "/own:/etc/ImageMagick-6");
}

TEST(Startup, TheSamplesHaveTheirSizes) {
  EXPECT_EQ(samplePngSize(), 118u);
  EXPECT_EQ(sampleJpegSize(), 564u);
  EXPECT_EQ(sampleGifSize(), 48u);
  EXPECT_EQ(sampleBmpSize(), 104u);
}

TEST(Startup, TheWorkFolderRules) {
  IsolatedUser user;
  AppPaths paths;
  paths.desktopFolder = user.home + "/Desktop";
  paths.programFolder = user.root / "program";
  makeFolder(paths.programFolder);

  paths.executableFolder = paths.desktopFolder + "/gif";
  std::string work = chooseWorkFolder(paths, user.temporary);
  EXPECT_EQ(work, user.temporary + "/PelorinGifTemp");
  EXPECT_EQ(modeOf(work), 0700u);

  // Somebody else's link in the shared folder is refused.
  std::filesystem::remove(work);
  ASSERT_EQ(::symlink(user.home.c_str(), work.c_str()), 0);
  EXPECT_EQ(chooseWorkFolder(paths, user.temporary), paths.programFolder + "/temp");

  paths.executableFolder = user.root / "elsewhere";
  EXPECT_EQ(chooseWorkFolder(paths, user.temporary), paths.programFolder + "/temp");
  EXPECT_TRUE(std::filesystem::is_directory(paths.programFolder + "/temp"));
  // A folder whose name only begins like the desktop's is not inside it.
  paths.executableFolder = paths.desktopFolder + "2/gif";
  EXPECT_EQ(chooseWorkFolder(paths, user.temporary), paths.programFolder + "/temp");

  // The temporary path with its final '/' may be 260 bytes long, not 261.
  paths.executableFolder = paths.desktopFolder + "/gif";
  for (size_t length : {259u, 260u}) {
    std::string temporary = user.temporary + "/";
    temporary += std::string(length - temporary.size(), 't');
    makeFolder(temporary);
    EXPECT_EQ(chooseWorkFolder(paths, temporary),
              length == 259 ? temporary + "/PelorinGifTemp" : paths.programFolder + "/temp")
        << length;
  }
}

TEST_F(StartupDeathTest, AGoodLibraryStartsWithTheProgramsPolicy) {
  std::string program = user.root / "program";
  makeFolder(program);
  EXPECT_EXIT(
      {
        RecordingServices services;
        StartupOptions options;
        options.executableFolder = program;
        options.makeProgramFolderCurrent = false;
        StartupRecord record = runStartup(printingHooks(), options);
        CHILD_CHECK(services.messages().empty());
        CHILD_CHECK(record.paths.programFolder == program);
        CHILD_CHECK(record.paths.workFolder == program + "/temp");
        CHILD_CHECK(std::filesystem::is_directory(program + "/temp"));
        CHILD_CHECK(std::filesystem::is_directory(program + "/我的动态图"));
        CHILD_CHECK(appPaths().workFolder == record.paths.workFolder);
        CHILD_CHECK(record.sizePresetList.size() == 14);
        CHILD_CHECK(record.frames.empty());
        CHILD_CHECK(record.settings.h264Profile == 2);
        CHILD_CHECK(std::filesystem::exists(registryFilePath()));
        CHILD_CHECK(environment("MAGICK_CONFIGURE_PATH").rfind(magickConfigFolder(), 0) == 0);
        // The system policy allows 256 MiB; the program's own one more.
        CHILD_CHECK(GetMagickResourceLimit(MemoryResource) > 256ull * 1024 * 1024);
        CHILD_CHECK(av_log_get_level() == AV_LOG_QUIET);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(StartupDeathTest, ABrokenModulePathIsRepaired) {
  std::string empty = user.root / "no-modules";
  makeFolder(empty);
  user.environment.set("MAGICK_CODER_MODULE_PATH", empty);
  std::string program = user.root / "program";
  makeFolder(program);
  EXPECT_EXIT(
      {
        RecordingServices services;
        startImageLibrary(program);
        CHILD_CHECK(environment("MAGICK_CODER_MODULE_PATH") == empty);  // tried as it is
        CHILD_CHECK(!validateImageMagick(Repair::NotAllowed, program, nullptr));
        CHILD_CHECK(validateImageLibraryEnvironment(program, program, nullptr));
        CHILD_CHECK(environment("MAGICK_CODER_MODULE_PATH") ==
                    installedImageLibrary().coderFolder);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(StartupDeathTest, AWorkingModulePathOfTheUserIsLeftAlone) {
  // The installed library's folder, without asking the library in this process.
  std::string coders = std::string(MAGICKCORE_LIBRARY_PATH) + "modules-Q16/coders";
  if (!std::filesystem::is_directory(coders)) GTEST_SKIP() << "library elsewhere";
  user.environment.set("MAGICK_CODER_MODULE_PATH", coders);
  user.environment.set("MAGICK_HOME", std::nullopt);
  std::string program = user.root / "program";
  makeFolder(program);
  EXPECT_EXIT(
      {
        RecordingServices services;
        StartupOptions options;
        options.executableFolder = program;
        options.makeProgramFolderCurrent = false;
        runStartup(printingHooks(), options);
        CHILD_CHECK(environment("MAGICK_CODER_MODULE_PATH") == coders);
        CHILD_CHECK(std::getenv("MAGICK_HOME") == nullptr);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(StartupDeathTest, AnUnusableLibraryIsReportedAndEndsTheProgram) {
  // Guards pass (the files are there) but the modules cannot be loaded.
  std::string program = bundledProgram(user.root, {"modules/coders/jpeg.so", "thresholds.xml"});
  EXPECT_EXIT(
      {
        PrintingServices services;
        StartupOptions options;
        options.executableFolder = program;
        runStartup(printingHooks(), options);
      },
      ::testing::ExitedWithCode(0),
      "report: validateImageMagick: .*folder: .*program.*\\[提示\\|2\\] "  // warning icon
      "图像处理组件无法正常工作，软件无法启动。");
}

// The vendor's server for a death test. The threadsafe death test runs the
// test again in its child, which inherits the server's address and serves
// nothing: the parent's server sees what the child sends.
class VendorServerForDeathTest {
public:
  explicit VendorServerForDeathTest(ScopedEnvironment& environment) {
    if (!std::getenv("PELORIN_TEST_VENDOR_SERVER")) {
      server_ = std::make_unique<LocalHttpServer>([](ServerConnection& c) {
        while (c.readRequest())
          if (!c.send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")) return;
      });
      environment.set("PELORIN_TEST_VENDOR_SERVER", server_->url(""));
    }
    // The child's own IsolatedUser has cleared the vendor address again.
    environment.set("PELORIN_GIF_VENDOR_URL", std::string(std::getenv("PELORIN_TEST_VENDOR_SERVER")));
  }
  // The paths of the requests received, in order.
  std::vector<std::string> paths() const {
    std::vector<std::string> result;
    if (server_)
      for (const ReceivedRequest& request : server_->requests()) result.push_back(request.path);
    return result;
  }

private:
  std::unique_ptr<LocalHttpServer> server_;
};

StartupHooks reportingHooks() {
  StartupHooks hooks = printingHooks();
  // As the window program reports: sent before the program goes on.
  hooks.reportError = [](const std::string& label, const std::string& text) {
    reportErrorNow(label, text);
  };
  return hooks;
}

TEST_F(StartupDeathTest, TheImageLibrarysReportReachesTheVendorServer) {
  VendorServerForDeathTest vendor(user.environment);
  std::string program = bundledProgram(user.root, {"modules/coders/jpeg.so", "thresholds.xml"});
  EXPECT_EXIT(
      {
        PrintingServices services;
        StartupOptions options;
        options.executableFolder = program;
        runStartup(reportingHooks(), options);
      },
      ::testing::ExitedWithCode(0), "图像处理组件无法正常工作，软件无法启动。");
  std::vector<std::string> paths = vendor.paths();
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0].rfind("/report_error.asp?", 0), 0u) << paths[0];
  EXPECT_NE(paths[0].find("&label=validateImageMagick&text="), std::string::npos) << paths[0];
  EXPECT_NE(paths[0].find("%0D%0Afolder%3A+"), std::string::npos) << paths[0];
}

// A crash during start-up, here while the image library's message shows,
// already reaches the vendor: the crash handler knows the address.
TEST_F(StartupDeathTest, ACrashDuringStartUpIsReported) {
  VendorServerForDeathTest vendor(user.environment);
  user.environment.set("PELORIN_GIF_BROWSER", "/bin/true");
  std::string program = bundledProgram(user.root, {"modules/coders/jpeg.so", "thresholds.xml"});
  class CrashingServices : public RecordingServices {
  public:
    int showMessage(const MessageRequest&) override { std::raise(SIGSEGV); return 0; }
  };
  EXPECT_EXIT(
      {
        CrashingServices services;
        StartupHooks hooks = reportingHooks();
        hooks.installCrashHandler = [] { installCrashHandler(PELORIN_CLI_PATH, {"crash-report"}); };
        StartupOptions options;
        options.executableFolder = program;
        runStartup(hooks, options);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  std::vector<std::string> paths = vendor.paths();
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_NE(paths[0].find("&label=validateImageMagick&"), std::string::npos) << paths[0];
  EXPECT_NE(paths[1].find("&label=AppCrash&text=exceptionCode%3A0xb"), std::string::npos) << paths[1];
}

// The transition marker is decoded at start; when the library cannot read
// it, the warning titled "提示 - 3" ends the program (0) instead of every
// transition thumbnail silently going without it.
TEST_F(StartupDeathTest, AMarkerTheLibraryCannotReadEndsTheProgram) {
  EXPECT_EXIT(
      {
        PrintingServices services;
        startMagick();
        const std::string_view png = transitionMarkerPng();
        loadTransitionMarker(png.substr(0, png.size() / 2));
      },
      ::testing::ExitedWithCode(0), "\\[提示 - 3\\|2\\] 图像处理组件无法正常工作，软件无法启动。");
}

TEST_F(StartupDeathTest, TheMarkerDecodedAtStartIsTheOneThumbnailsGet) {
  EXPECT_EXIT(
      {
        PrintingServices services;
        startMagick();
        loadTransitionMarker();
        CHILD_CHECK(services.messages().empty());
        WandPtr marker = transitionMarkerImage();
        CHILD_CHECK(marker != nullptr);
        CHILD_CHECK(MagickGetImageWidth(marker.get()) == 16 && MagickGetImageHeight(marker.get()) == 16);
        // Each thumbnail gets a copy of its own.
        WandPtr second = transitionMarkerImage();
        CHILD_CHECK(second != nullptr && second.get() != marker.get());
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(StartupDeathTest, AMissingCoderModuleRefusesToStart) {
  std::string program = bundledProgram(user.root, {"thresholds.xml"});
  user.environment.set("PELORIN_GIF_VENDOR_URL", "http://127.0.0.1:9/");
  EXPECT_EXIT(
      {
        RecordingServices services;
        StartupOptions options;
        options.executableFolder = program;
        runStartup(printingHooks(), options);
      },
      ::testing::ExitedWithCode(255),
      "open: http://127.0.0.1:9/unzip.html.*软件无法正常启动，可能是没有对下载的软件压缩包进行正确的解压缩。");
}

TEST_F(StartupDeathTest, AMissingThresholdsFileRefusesToStart) {
  std::string program = bundledProgram(user.root, {"modules/coders/jpeg.so"});
  EXPECT_EXIT(
      {
        RecordingServices services;
        StartupOptions options;
        options.executableFolder = program;
        runStartup(printingHooks(), options);
      },
      ::testing::ExitedWithCode(255), "缺少文件：thresholds.xml");
}

TEST_F(StartupDeathTest, AnArchiveViewersFolderRefusesToStart) {
  std::string program = user.root / "Temp/Rar$EXa1.234";
  makeFolder(program);
  EXPECT_EXIT(
      {
        RecordingServices services;
        StartupOptions options;
        options.executableFolder = program;
        runStartup(printingHooks(), options);
      },
      ::testing::ExitedWithCode(255), "请先对软件压缩包进行解压缩后再启动软件。");
}

// Settings are loaded before the guards, the guards come in their order, and
// a refused start has made no WorkFolder yet (seen when the page is opened).
TEST_F(StartupDeathTest, TheGuardsComeInTheirOrderAfterTheSettings) {
  using ::testing::AllOf;
  using ::testing::HasSubstr;
  using ::testing::Not;
  struct Case {
    std::string folder;
    const char* message;
  } cases[] = {
      // Every guard would refuse this one; the archive viewer's comes first.
      {"Temp/Rar$EXa1.234", startup_messages::Unpack},
      // Neither the coder module nor thresholds.xml: the coder module is named.
      {"incomplete", startup_messages::MissingCoder},
  };
  user.environment.set("PELORIN_GIF_VENDOR_URL", "http://127.0.0.1:9");
  int index = 0;
  for (const Case& c : cases) {
    std::string program = user.root / c.folder;
    makeFolder(program + "/modules/coders");
    user.environment.set("PELORIN_GIF_CONFIG_DIR", user.root / ("settings" + std::to_string(index++)));
    EXPECT_EXIT(
        {
          PrintingServices services;
          StartupHooks hooks;
          hooks.openWebPage = [&](const std::string&) {
            std::fprintf(stderr, "settings:%d temp:%d\n",
                         std::filesystem::exists(registryFilePath()) ? 1 : 0,
                         std::filesystem::exists(program + "/temp") ? 1 : 0);
          };
          StartupOptions options;
          options.executableFolder = program;
          runStartup(hooks, options);
        },
        ::testing::ExitedWithCode(255),
        AllOf(HasSubstr("settings:1 temp:0"), HasSubstr("[提示|3] " + std::string(c.message)),
              Not(HasSubstr("缺少文件"))))
        << c.folder;
  }
}

namespace sample_bytes {
#include "app/sample_images.inc"
}

// Decodes each built-in sample, prints its format and ends the process.
[[noreturn]] void decodeTheSamples() {
  struct Sample {
    const unsigned char* bytes;
    size_t size;
    const char* format;
  };
  const Sample samples[] = {
      {sample_bytes::SamplePng, sizeof sample_bytes::SamplePng, "PNG"},
      {sample_bytes::SampleJpeg, sizeof sample_bytes::SampleJpeg, "JPEG"},
      {sample_bytes::SampleGif, sizeof sample_bytes::SampleGif, "GIF"},
      {sample_bytes::SampleBmp, sizeof sample_bytes::SampleBmp, "BMP"},
  };
  startMagick();
  for (const Sample& sample : samples) {
    MagickWand* wand = NewMagickWand();
    CHILD_CHECK(MagickReadImageBlob(wand, sample.bytes, sample.size) == MagickTrue);
    char* format = MagickGetImageFormat(wand);
    std::fprintf(stderr, "%s ", format);
    // The library names a BMP by its header version ("BMP3").
    CHILD_CHECK(std::string(format).rfind(sample.format, 0) == 0);
    MagickRelinquishMemory(format);
    if (std::string(sample.format) == "GIF")
      CHILD_CHECK(MagickGetImageWidth(wand) == 8 && MagickGetImageHeight(wand) == 8);
    DestroyMagickWand(wand);
  }
  std::_Exit(0);
}

// Each built-in sample is an image of its own format that the library reads.
TEST_F(StartupDeathTest, TheSamplesAreImagesOfTheirFormats) {
  EXPECT_EXIT(decodeTheSamples(), ::testing::ExitedWithCode(0), "PNG JPEG GIF BMP");  // BMP or BMP3
}
