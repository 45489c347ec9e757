/*
 * Runs the command-line program as a child process and checks what a caller sees: the exit status,
 * the lines on standard output and the files left in the output folder. The import tests go
 * through runCli, and where frames are expected each line is matched against FrameLine, which
 * splits it into file name, type and delay. The last test builds its own command, since it needs
 * environment variables and the text of standard error. The tests write into folders from
 * makeTestFolder.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sys/wait.h>

#include "support/image_fixtures.h"
#include "support/media_fixtures.h"

namespace {
struct CliRun {
  // Stays -1 when the pipe cannot be opened and is set to -1 when the program ends by a signal, so
  // it never equals an expected exit code.
  int status = -1;
  std::vector<std::string> lines;
};

// Runs pelorin-gif-cli with test-made arguments; standard error is kept out
// of the lines.
CliRun runCli(const std::string& arguments) {
  CliRun run;
  // Only the program's path is quoted here. The arguments go to the shell as they are, so callers
  // put their own quotes around paths.
  std::string command = std::string("'") + PELORIN_CLI_PATH + "' " + arguments + " 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return run;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string text = line;
    // The newline has to go because regex_match must cover the whole text. A last line without one
    // is kept unchanged.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    run.lines.push_back(text);
  }
  int status = ::pclose(pipe);
  // pclose returns a wait status, not the exit code, so the code has to be unpacked before it can
  // be compared with 0, 1 or 2.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

size_t filesIn(const std::string& folder) {
  // directory_iterator throws on a missing folder. Counting it as 0 lets a test ask for "no files"
  // whether or not the program created the folder.
  if (!std::filesystem::exists(folder)) return 0;
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                           std::filesystem::directory_iterator()));
}

// Group 1 is the whole file name, group 2 its extension, group 3 the delay with exactly three
// decimals. "10-20-30-1001.jpg 0.200" gives "10-20-30-1001.jpg", "jpg" and "0.200".
const std::regex FrameLine(R"((\d\d-\d\d-\d\d-\d+\.(png|jpg)) (\d+\.\d{3}))");
}  // namespace

TEST(ImportCommand, GifFromAnInstalledPackage) {
  const char* gif = "/usr/share/qt6/doc/global/template/images/spinner.gif";
  if (!std::ifstream(gif)) GTEST_SKIP() << gif << " is not installed";
  std::string out = makeTestFolder() + "/frames";
  CliRun run = runCli(std::string("import '") + gif + "' -o '" + out + "'");
  EXPECT_EQ(run.status, 0);
  ASSERT_EQ(run.lines.size(), 12u);
  for (const std::string& line : run.lines) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, FrameLine)) << line;
    EXPECT_EQ(match[2], "png");
    EXPECT_EQ(match[3], "0.050");
    EXPECT_TRUE(std::filesystem::exists(out + "/" + match[1].str())) << line;
  }
  // Together with the check of each name above, the equal count shows that no unlisted file was
  // left in the folder.
  EXPECT_EQ(filesIn(out), 12u);
}

TEST(ImportCommand, VideoSpanStepAndSize) {
  std::string folder = makeTestFolder();
  std::string clip = folder + "/clip.mkv";
  ASSERT_TRUE(runFfmpeg("-f lavfi -i testsrc=size=64x48:rate=10:duration=3 -c:v mpeg4 '" + clip + "'"));
  std::string out = folder + "/out";
  CliRun run = runCli("import '" + clip + "' -o '" + out + "' --start 1 --end 3 --step 2 --size 32x24");
  EXPECT_EQ(run.status, 0);
  ASSERT_EQ(run.lines.size(), 10u);  // 20 pictures in the span, every 2nd
  for (size_t k = 0; k < run.lines.size(); ++k) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(run.lines[k], match, FrameLine)) << run.lines[k];
    EXPECT_EQ(match[2], "jpg");
    // Every 2nd picture at 10 a second stands for 2 x 0.1 s.
    EXPECT_EQ(match[3], "0.200");
    // A new run's frame-file counter starts at 1001 and grows by one a file.
    std::string name = match[1].str();
    // The three "dd-" groups before the counter take 9 characters, so the rest runs from
    // "1001.jpg" at k = 0 to "1010.jpg" at k = 9.
    EXPECT_EQ(name.substr(9), std::to_string(1001 + k) + ".jpg") << name;
  }
  startMagickForTests();
  std::smatch first;
  // The result needs no check, as the loop already matched this line. The match points into
  // run.lines[0], which must stay unchanged while it is used.
  std::regex_match(run.lines[0], first, FrameLine);
  WandPtr image = newWand();
  ASSERT_EQ(MagickReadImage(image.get(), (out + "/" + first[1].str()).c_str()), MagickTrue);
  EXPECT_EQ(MagickGetImageWidth(image.get()), 32u);
  EXPECT_EQ(MagickGetImageHeight(image.get()), 24u);
}

TEST(ImportCommand, BadInputFailsWithoutFrames) {
  std::string folder = makeTestFolder();
  std::string text = folder + "/text.mp4";
  // Both files carry a fitting extension, so it is their content that has to be refused.
  writeBytes(text, "not a video");
  std::string gif = folder + "/text.gif";
  writeBytes(gif, "not a gif");
  struct Case {
    std::string arguments;
    int status;
  };
  // Status 1 stands for input that cannot be read, including clip.mpg, which is never created.
  // Status 2 stands for wrong arguments: no -o, a step of 0, a size without a height.
  for (const Case& c : {Case{"import '" + text + "' -o '" + folder + "/a'", 1},
                        Case{"import '" + gif + "' -o '" + folder + "/b'", 1},
                        Case{"import '" + folder + "/clip.mpg' -o '" + folder + "/c'", 1},
                        Case{"import '" + text + "'", 2},
                        Case{"import '" + text + "' -o '" + folder + "/d' --step 0", 2},
                        Case{"import '" + text + "' -o '" + folder + "/e' --size 10", 2}}) {
    CliRun run = runCli(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments;
    EXPECT_TRUE(run.lines.empty()) << c.arguments;
  }
  EXPECT_EQ(filesIn(folder + "/a") + filesIn(folder + "/b"), 0u);
}

// The gif command adds its images through the same add as the main window:
// an image that passes the type check but does not decode is a notice that
// names the vendor's site, and the other images still make the GIF.
TEST(ImageArguments, UndecodableImageNoticeNamesTheVendorHost) {
  std::string folder = makeTestFolder();
  std::string broken = folder + "/broken.png";
  // The eight bytes are the PNG signature, and the text after them holds no PNG chunk.
  writeBytes(broken, std::string("\x89PNG\r\n\x1a\n", 8) + "not really");
  std::string good = makeSolidImage(folder, "good.png", 20, 10, "red");
  std::string command = "PELORIN_GIF_CONFIG_DIR='" + folder + "/config' "
                        "PELORIN_GIF_VENDOR_URL=https://gif.example.org/help '" +
                        PELORIN_CLI_PATH + "' gif --skip-bad -o '" + folder + "/out.gif' '" + broken + "' '" +
                        good + "' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_TRUE(pipe);
  std::string output;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  int status = ::pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  EXPECT_NE(output.find("图片读取失败@生成缩略图："), std::string::npos) << output;
  EXPECT_NE(output.find("请进入官方网站(gif.example.org)联系我们的客服。"), std::string::npos) << output;
  EXPECT_TRUE(std::filesystem::exists(folder + "/out.gif"));
}
