// pelorin-gif-cli webp, apng and gif --max-size, end to end: the real
// program on files made here, read back with identify and ffprobe.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/text.h"
#include "support/image_fixtures.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;

// Reads the bytes as they are, without line end conversion. A file that cannot be opened gives an
// empty string, so the caller's own checks have to notice it.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class AnimationCommandTest : public ::testing::Test {
protected:
  void SetUp() override {
    folder = makeTestFolder();
    fs::create_directory(folder + "/config");
  }

  // The arguments are taken by value, so putting the program and the command in front leaves the
  // caller's list as it was.
  ProgramRun cli(const std::string& command, std::vector<std::string> args) {
    args.insert(args.begin(), {PELORIN_CLI_PATH, command});
    return runProgram(args, {folder, folder + "/config", "", {}, false});
  }

  std::string output(const std::vector<std::string>& argv) {
    return runProgram(argv, {folder, folder + "/config", "", {}, false}).output;
  }

  // The source is a format with one %d, which takes i + 1 as the seed: the photos get seeds 1, 2,
  // 3 and so differ from each other. A failed conversion is recorded, but its path is still
  // returned.
  std::vector<std::string> photos(int count, const char* source) {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
      const std::string path = format("%s/photo%d.png", folder.c_str(), i);
      EXPECT_TRUE(runConvert(format(source, i + 1) + " '" + path + "'"));
      paths.push_back(path);
    }
    return paths;
  }

  std::string folder;
};

TEST_F(AnimationCommandTest, WebpWithQualityDelaysAndLoop) {
  std::vector<std::string> args = {"-o", folder + "/out.webp", "--size", "120x90", "--quality",
                                   "80", "--delays", "0.1,0.25,1", "--loop", "2"};
  for (const std::string& photo : photos(3, "-size 200x150 -seed %d plasma:"))
    args.push_back(photo);
  const ProgramRun run = cli("webp", args);
  ASSERT_EQ(run.status, 0) << run.errors;
  // identify gives delays in hundredths of a second, so 0.1, 0.25 and 1 s read 10, 25 and 100. The
  // 200x150 photos have the same 4:3 shape as the 120x90 asked for.
  EXPECT_EQ(output({"identify", "-format", "%m %Wx%H %T\n", folder + "/out.webp"}),
            "WEBP 120x90 10\nWEBP 120x90 25\nWEBP 120x90 100\n");
  const std::string bytes = readFile(folder + "/out.webp");
  const size_t anim = bytes.find("ANIM");
  ASSERT_NE(anim, std::string::npos);
  // After the four letters of the tag come four bytes of chunk size and four of background colour,
  // so offset 12 is the low byte of the loop count.
  EXPECT_EQ(bytes[anim + 12], 2);
  EXPECT_NE(run.errors.find("正在生成webp动态图..."), std::string::npos) << run.errors;
}

TEST_F(AnimationCommandTest, ApngHoldsEveryFrameAndItsDelay) {
  std::vector<std::string> args = {"-o", folder + "/out.png", "--delays", "0.2,0.5"};
  for (const std::string& photo : photos(2, "-size 80x60 -seed %d plasma:")) args.push_back(photo);
  const ProgramRun run = cli("apng", args);
  ASSERT_EQ(run.status, 0) << run.errors;
  // The format is forced because the file is named .png, and ffprobe should read it as an
  // animation with its frame times.
  EXPECT_EQ(output({"ffprobe", "-v", "error", "-f", "apng", "-show_frames", "-show_entries",
                    "frame=pkt_duration_time,width,height", "-of", "csv=p=0",
                    folder + "/out.png"}),
            "0.200000,80,60\n0.500000,80,60\n");
}

TEST_F(AnimationCommandTest, RefusesWhatTheFormatsDoNotHave) {
  const std::vector<std::string> image = photos(1, "-size 20x20 -seed %d plasma:");
  struct Case { const char* command; const char* option; const char* value; const char* says; };
  // The kind of refusal depends on the command: webp knows --quality, so 101 is a bad value, while
  // apng has no such option and calls it unknown.
  const Case cases[] = {
      {"webp", "--colors", "64", "--colors 只用于生成gif动态图和mp4视频"},
      {"apng", "--uniformity", "50", "--uniformity 只用于生成gif动态图和mp4视频"},
      {"webp", "--quality", "101", "--quality: 无效的值"},
      {"apng", "--quality", "50", "未知的选项"},
      {"gif", "--max-size", "10G", "--max-size: 无效的值"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    const ProgramRun run = cli(c.command, {"-o", folder + "/x.out", c.option, c.value, image[0]});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
    EXPECT_FALSE(fs::exists(folder + "/x.out"));
  }
}

TEST_F(AnimationCommandTest, GifMaxSizeFitsAndSaysWhatItChoseOrWritesNothing) {
  std::vector<std::string> args;
  // Random noise compresses badly, so the limit of 35 per cent below cannot be met without giving
  // something up.
  for (const std::string& photo : photos(4, "-size 120x90 -seed %d xc:gray +noise Random"))
    args.push_back(photo);
  std::vector<std::string> plain = {"-o", folder + "/plain.gif"};
  plain.insert(plain.end(), args.begin(), args.end());
  ASSERT_EQ(cli("gif", plain).status, 0);
  // Multiplied before dividing, to keep the precision. A plain file of 201234 bytes gives 70431,
  // which is passed as "70K".
  const long long limit = static_cast<long long>(fs::file_size(folder + "/plain.gif")) * 35 / 100;
  std::vector<std::string> fit = {"-o", folder + "/fit.gif", "--max-size",
                                  format("%lldK", limit / 1000)};
  fit.insert(fit.end(), args.begin(), args.end());
  const ProgramRun fitted = cli("gif", fit);
  ASSERT_EQ(fitted.status, 0) << fitted.errors;
  // K counts 1000 bytes, and the limit passed was rounded down, so the bound is rounded the same
  // way: 70000 in the example, not 70431.
  EXPECT_LE(static_cast<long long>(fs::file_size(folder + "/fit.gif")), limit / 1000 * 1000);
  EXPECT_NE(fitted.errors.find("为了不超过 "), std::string::npos) << fitted.errors;

  // 0.1K is 100 bytes, too little for four noise photos. The value itself is valid, so the status
  // is 1 for failed work and not 2 for a bad command line.
  std::vector<std::string> none = {"-o", folder + "/none.gif", "--max-size", "0.1K"};
  none.insert(none.end(), args.begin(), args.end());
  const ProgramRun refused = cli("gif", none);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.errors.find("无法生成不超过 0.0001 MB 的gif动态图"), std::string::npos)
      << refused.errors;
  EXPECT_FALSE(fs::exists(folder + "/none.gif"));
}

}  // namespace
