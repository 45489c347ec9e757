// pelorin-gif-cli mp4, end to end: the real program on files made here, the
// video read back with FFmpeg.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "support/image_fixtures.h"
#include "support/run_program.h"
#include "support/temp_environment.h"
#include "video/mp4_test_support.h"

namespace {

namespace fs = std::filesystem;

using Mp4CliRun = ProgramRun;

Mp4CliRun runCli(const std::vector<std::string>& argv, const std::string& configFolder,
                 const std::string& captureFolder, const std::string& workingFolder = "") {
  return runProgram(argv, {captureFolder, configFolder, workingFolder, {}, false});
}

class Mp4CommandTest : public testing::Test {
protected:
  Mp4CommandTest() {
    quietLibraries();
    makeFolder(config);
  }

  Mp4CliRun mp4(std::vector<std::string> args) {
    args.insert(args.begin(), {PELORIN_CLI_PATH, "mp4"});
    return runCli(args, config, folder.path());
  }

  std::string image(const std::string& name, const std::string& source) {
    const std::string path = folder / name;
    EXPECT_TRUE(runConvert(source + " '" + path + "'")) << source;
    return path;
  }

  // A value in the store the program reads.
  void storeDword(const char* name, uint32_t value) {
    ScopedEnvironment environment;
    environment.set("PELORIN_GIF_CONFIG_DIR", config);
    ASSERT_TRUE(writeRegistryDword(RegistryRoot::CurrentUser, SettingsKey, name, value));
  }

  TempFolder folder;
  std::string config = folder / "config";
};

TEST_F(Mp4CommandTest, ImagesBecomeVideoWithChosenProfile) {
  const std::string rose = image("rose.jpg", "rose:");  // 70 x 46
  const std::string grey = image("grey.png", "-size 31x77 xc:'#777777' -type Grayscale");
  const std::string wide = image("wide.bmp", "-size 301x101 plasma:");
  Mp4CliRun run = mp4({"-o", folder / "movie", "--size", "121x91", "--delays", "0.1,0.03,0.2",
                       "--profile", "main", "--quality", "1", rose, grey, wide});

  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_FALSE(fs::exists(folder / "movie"));
  Mp4ReadBack back = readMp4(folder / "movie.mp4");
  ASSERT_TRUE(back.opened);
  EXPECT_EQ(back.width, 122);
  EXPECT_EQ(back.height, 92);
  EXPECT_EQ(back.profile, "Main");
  EXPECT_EQ(back.packets(), 3 + 1 + 5);
  EXPECT_EQ(back.keyPackets, 1);  // the encoder's one key frame
  EXPECT_NEAR(ffprobeDuration(folder / "movie.mp4"), 9 / 25.0, 1e-3);
  EXPECT_NE(run.errors.find("处理图片: 1 / 3\n"), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find("处理图片: 3 / 3\n"), std::string::npos);
}

TEST_F(Mp4CommandTest, ProfileComesFromTheSettingsStore) {
  storeDword("h264_profile", 0);
  const std::string rose = image("rose.png", "rose:");
  Mp4CliRun run = mp4({"-o", folder / "base.mp4", rose});
  ASSERT_EQ(run.status, 0) << run.errors;
  Mp4ReadBack back = readMp4(folder / "base.mp4");
  EXPECT_EQ(back.profile, "Constrained Baseline");
  EXPECT_EQ(back.width, 70);  // the first image's size by default
  EXPECT_EQ(back.packets(), 5);
}

// Without --quality the stored level decides the largest quantiser: a noisy
// picture takes more bytes at level 1 than at level 4; --quality wins over
// the store.
TEST_F(Mp4CommandTest, QualityComesFromTheSettingsStore) {
  const std::string noise = image("noise.png", "-size 160x120 xc: +noise Random");
  auto sizeOf = [&](const std::string& name, std::vector<std::string> extra) {
    std::vector<std::string> args = {"-o", folder / name};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(noise);
    Mp4CliRun run = mp4(args);
    EXPECT_EQ(run.status, 0) << run.errors;
    return fs::file_size(folder / name);
  };
  storeDword("mp4_save_quality", 1);
  const auto storedBest = sizeOf("best.mp4", {});
  const auto givenLow = sizeOf("given-low.mp4", {"--quality", "4"});
  storeDword("mp4_save_quality", 4);
  const auto storedLow = sizeOf("low.mp4", {});
  const auto givenBest = sizeOf("given-best.mp4", {"--quality", "1"});
  EXPECT_GT(storedBest, storedLow);
  EXPECT_EQ(givenLow, storedLow);
  EXPECT_EQ(givenBest, storedBest);
}

// The shared options reach the render step: a caption and a white logo
// brighten a black frame.
TEST_F(Mp4CommandTest, CaptionAndLogoAreDrawnOnTheFrames) {
  const std::string dark = image("dark.png", "-size 160x120 xc:black");
  const std::string logo = image("logo.png", "-size 40x30 xc:white");
  Mp4CliRun plain = mp4({"-o", folder / "plain.mp4", "--background", "black", dark});
  Mp4CliRun marked = mp4({"-o", folder / "marked.mp4", "--background", "black", "--caption",
                          "字幕 caption", "--text-colour", "0", "--font-size", "24", "--logo", logo,
                          dark});
  ASSERT_EQ(plain.status, 0) << plain.errors;
  ASSERT_EQ(marked.status, 0) << marked.errors;
  Mp4ReadBack without = readMp4(folder / "plain.mp4");
  Mp4ReadBack with = readMp4(folder / "marked.mp4");
  ASSERT_FALSE(without.pictures.empty());
  ASSERT_FALSE(with.pictures.empty());
  EXPECT_LT(without.pictures[0].y, 20);
  EXPECT_GT(with.pictures[0].y, without.pictures[0].y + 10);
}

TEST_F(Mp4CommandTest, OutputNameGetsMp4UnlessItEndsInIt) {
  const std::string rose = image("rose.jpg", "rose:");
  const std::pair<const char*, const char*> cases[] = {{"clip.MP4", "clip.MP4"},
                                                       {"clip.avi", "clip.avi.mp4"}};
  for (auto [given, written] : cases) {
    Mp4CliRun run = mp4({"-o", folder / given, rose});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_TRUE(readMp4(folder / written).opened) << given;
  }
  EXPECT_FALSE(fs::exists(folder / "clip.avi"));
}

// A relative name with a colon is a file in the current folder, never a
// protocol of the video library.
TEST_F(Mp4CommandTest, NamesWithColonsAreLocalFiles) {
  const std::string rose = image("rose.jpg", "rose:");
  for (const char* name : {"a:b", "pipe:1", "file:c.mp4"}) {
    Mp4CliRun run = runCli({PELORIN_CLI_PATH, "mp4", "-o", name, rose}, config,
                           folder.path(), folder.path());
    ASSERT_EQ(run.status, 0) << name << ": " << run.errors;
  }
  EXPECT_TRUE(readMp4(folder / "a:b.mp4").opened);
  EXPECT_TRUE(readMp4(folder / "pipe:1.mp4").opened);
  EXPECT_TRUE(readMp4(folder / "file:c.mp4").opened);
}

TEST_F(Mp4CommandTest, FailingStepShowsItsMessageAndEndsNonZero) {
  // A folder where the video should go: the folder around it takes files,
  // so only the encoder's own open fails.
  const std::string rose = image("rose.jpg", "rose:");
  makeFolder(folder / "taken.mp4");
  Mp4CliRun run = mp4({"-o", folder / "taken.mp4", rose});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.errors.find("error: avio_open()"), std::string::npos) << run.errors;
  EXPECT_TRUE(fs::is_directory(folder / "taken.mp4"));
}

TEST_F(Mp4CommandTest, MissingTargetFolderFailsBeforeAnyFrame) {
  const std::string rose = image("rose.jpg", "rose:");
  Mp4CliRun run = mp4({"-o", folder / "missing/out", rose});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.errors.find("无法创建 \"" + folder / "missing/out.mp4\": " +
                            folder / "missing: No such file or directory"),
            std::string::npos)
      << run.errors;
  EXPECT_EQ(run.errors.find("读取图片"), std::string::npos) << run.errors;
}

TEST_F(Mp4CommandTest, BadArgumentsAreRefused) {
  const std::string rose = image("rose.jpg", "rose:");
  const std::vector<std::vector<std::string>> cases = {
      {"-o", folder / "a.mp4", "--quality", "5", rose},
      {"-o", folder / "a.mp4", "--profile", "extended", rose},
      {"-o", folder / "a.mp4", "--loop", "3", rose},
      {"-o", folder / "a.mp4", "--uniformity=50", rose},
      {"-o", folder / "a.mp4"},
      {rose},
  };
  for (const auto& args : cases) {
    Mp4CliRun run = mp4(args);
    EXPECT_EQ(run.status, 2) << args[args.size() > 2 ? 2 : 0];
    EXPECT_FALSE(run.errors.empty());
  }
  EXPECT_FALSE(fs::exists(folder / "a.mp4"));
}

}  // namespace

// Images go through the same add as in the main window: a text file is
// reported and skipped; --transitions puts blends after every frame.
TEST_F(Mp4CommandTest, UnusableImagesAreSkippedAndTransitionsAdded) {
  const std::string red = image("red.png", "-size 64x48 xc:red");
  const std::string blue = image("blue.png", "-size 64x48 xc:blue");
  const std::string notes = folder / "notes.jpg";
  writeBytes(notes, "not a picture\n");
  // Without --skip-bad the unusable image fails the command and writes nothing.
  Mp4CliRun refused = mp4({"-o", folder / "fade.mp4", "--delay", "0.2", red, notes, blue});
  EXPECT_EQ(refused.status, 1) << refused.errors;
  EXPECT_NE(refused.errors.find("3 张图片中有 1 张无法使用"), std::string::npos)
      << refused.errors;
  EXPECT_FALSE(fs::exists(folder / "fade.mp4"));
  Mp4CliRun run = mp4({"-o", folder / "fade.mp4", "--delay", "0.2", "--transitions", "1",
                       "--skip-bad", red, notes, blue});
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(run.errors.find("无法识别的图片:\r\n" + notes), std::string::npos) << run.errors;
  Mp4ReadBack back = readMp4(folder / "fade.mp4");
  ASSERT_TRUE(back.opened);
  // red 0.2 s, blend 0.1 s, blue 0.2 s, blend back into red 0.1 s: 0.6 s
  // in ticks of 1/25 s.
  EXPECT_EQ(back.packets(), 15);
  EXPECT_NEAR(ffprobeDuration(folder / "fade.mp4"), 0.6, 1e-3);

  Mp4CliRun none = mp4({"-o", folder / "none.mp4", notes});
  EXPECT_EQ(none.status, 1);
  EXPECT_FALSE(fs::exists(folder / "none.mp4"));
  EXPECT_EQ(mp4({"-o", folder / "bad.mp4", "--transitions", "10", red}).status, 2);
}

namespace {
// A full disk is the output's matter: the message names the output file and
// not the image that was being read when it filled.
TEST_F(Mp4CommandTest, AFullDiskIsReportedForTheOutputNotTheImage) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small device needs root";
  const std::string device = folder / "small";
  fs::create_directory(device);
  if (mount("tmpfs", device.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a small device here";
  struct Unmount {
    std::string at;
    ~Unmount() { umount(at.c_str()); }
  } unmount{device};
  std::vector<std::string> args = {"-o", device + "/out.mp4"};
  for (int i = 0; i < 4; ++i)
    args.push_back(image("p" + std::to_string(i) + ".jpg", "-size 1200x900 xc:gray +noise Random"));
  const Mp4CliRun run = mp4(args);
  EXPECT_EQ(run.status, 1) << run.errors;
  const size_t line = run.errors.find("No space left on device");
  ASSERT_NE(line, std::string::npos) << run.errors;
  const std::string message = run.errors.substr(run.errors.rfind('\n', line) + 1);
  EXPECT_NE(message.find(device + "/out.mp4"), std::string::npos) << message;
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(message.find("p" + std::to_string(i) + ".jpg"), std::string::npos) << message;
}
}  // namespace
