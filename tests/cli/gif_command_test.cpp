// pelorin-gif-cli gif, end to end: the real program on files made here, the
// result read back with ImageMagick's own identify.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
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

// The program's answer; `errors` holds what the caller asked for: standard
// error of the tool, or standard output of identify.
struct CliRun {
  // The tests tell four outcomes apart: 0 for success, 1 for a command that failed in its work, 2
  // for refused arguments, and 128 or more for a crash.
  int status = -1;
  std::string errors;
};

// Binary mode keeps each byte as written. A file that cannot be opened reads as an empty string,
// so a comparison with "keep me" also fails when the file is gone.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs with the test's own config folder, so settings stored by one run are there for the next run
// in the same test.
CliRun runProgram(const std::vector<std::string>& argv, const std::string& folder, bool wantStdout) {
  // The leading :: is needed: inside this namespace the plain name finds this function and hides
  // the global one.
  ProgramRun run = ::runProgram(argv, {folder, folder + "/config", "", {}, false});
  return {run.status, wantStdout ? run.output : run.errors};
}

class GifCommandTest : public ::testing::Test {
protected:
  // `out` is only a name at this point. Nothing is created there, so a test can check that a
  // refused command left no file.
  void SetUp() override {
    folder = makeTestFolder();
    fs::create_directory(folder + "/config");
    out = folder + "/out.gif";
  }

  CliRun gif(std::vector<std::string> args) {
    // The list is a copy, so a caller can pass the same arguments again after this insertion.
    args.insert(args.begin(), {PELORIN_CLI_PATH, "gif"});
    return runProgram(args, folder, false);
  }

  // identify's answer for every frame, one line each.
  std::string identify(const std::string& format, const std::string& path) {
    // With wantStdout true, `errors` carries identify's standard output. The exit status is
    // dropped, so a failed identify shows up as a text that does not match.
    return runProgram({"identify", "-format", format, path}, folder, true).errors;
  }

  std::string photo(const std::string& name, const std::string& source) {
    const std::string path = folder + "/" + name;
    // `source` is a piece of a convert command line, while the path is quoted to stay one
    // argument. EXPECT is used because ASSERT macros need a function that returns void.
    EXPECT_TRUE(runConvert(source + " '" + path + "'")) << source;
    return path;
  }

  std::string folder;
  std::string out;
};

TEST_F(GifCommandTest, PhotographsBecomeAnimatedGif) {
  const std::string rose = photo("rose.jpg", "rose:");                       // 70 x 46
  const std::string logo = photo("logo.png", "logo: -resize 320x240");       // larger than the frame
  const std::string plasma = photo("plasma.bmp", "-size 50x90 plasma:");     // taller than wide
  const std::string pattern = photo("check.jpg", "-size 200x200 pattern:checkerboard");
  CliRun run = gif({"-o", out, "--size", "120x90", "--delays", "0.1,0.25,1,0.07", "--loop", "3",
                    rose, logo, plasma, pattern});
  ASSERT_EQ(run.status, 0) << run.errors;
  // Delays are given in seconds and %T reports hundredths: 0.1 becomes 10, 0.25 becomes 25, 1
  // becomes 100 and 0.07 becomes 7. All four frames have the requested size, whatever the shape of
  // their source.
  EXPECT_EQ(identify("%m %Wx%H %T\n", out),
            "GIF 120x90 10\nGIF 120x90 25\nGIF 120x90 100\nGIF 120x90 7\n");
  EXPECT_NE(runProgram({"identify", "-verbose", out}, folder, true).errors.find("Iterations: 3"),
            std::string::npos);
  // Progress goes to standard error. The line break in the searched text makes sure that the total
  // ends the line.
  EXPECT_NE(run.errors.find("加载图片: 1 / 4\n"), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find("处理图片: 4 / 4\n"), std::string::npos);
  EXPECT_NE(run.errors.find("正在生成gif动态图..."), std::string::npos);
}

TEST_F(GifCommandTest, DefaultsTakeFirstImageSizeAndEndlessLoop) {
  const std::string rose = photo("rose.png", "rose:");
  const std::string plasma = photo("plasma.jpg", "-size 300x200 plasma:");
  CliRun run = gif({"-o", out, rose, plasma});
  ASSERT_EQ(run.status, 0) << run.errors;
  // Both frames take the 70x46 of the first image although the second is 300x200, and the delay
  // without an option is 0.2 s, read back as 20.
  EXPECT_EQ(identify("%Wx%H %T|", out), "70x46 20|70x46 20|");
  // An iteration count of 0 is how a GIF says that it repeats without end.
  EXPECT_NE(runProgram({"identify", "-verbose", out}, folder, true).errors.find("Iterations: 0"),
            std::string::npos);
}

TEST_F(GifCommandTest, DefaultsComeFromTheSettingsStore) {
  // A clear image shows the background fill; the delay is the stored default.
  const std::string clear = photo("clear.png", "-size 20x20 xc:none");
  for (const char* value : {"gif_default_frame_delay=0.5", "gif_bg_fill_color=2"}) {
    // Each value is set by a separate run of the program, so the gif run below can only learn it
    // from what was stored in the config folder.
    CliRun set = runProgram({PELORIN_CLI_PATH, "settings", "--set", value}, folder, false);
    ASSERT_EQ(set.status, 0) << set.errors;
  }
  CliRun run = gif({"-o", out, clear, clear});
  ASSERT_EQ(run.status, 0) << run.errors;
  // Later identical frames are optimised away to clear pixels: look at the first.
  EXPECT_EQ(identify("%T|", out), "50|50|");
  EXPECT_EQ(identify("%[pixel:p{10,10}]", out + "[0]"), "srgb(0,0,0)");
  // An explicit option still wins over the store.
  run = gif({"-o", out, "--delay", "0.1", "--background", "white", clear, clear});
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(identify("%T|", out), "10|10|");
  EXPECT_EQ(identify("%[pixel:p{10,10}]", out + "[0]"), "srgb(255,255,255)");
}

TEST_F(GifCommandTest, CaptionLogoAndTransparentBackground) {
  const std::string rose = photo("rose.png", "rose:");
  const std::string mark = photo("mark.png", "-size 10x10 xc:red");
  std::vector<std::string> args = {"-o", out, "--size", "200x100", "--logo", mark,
                                   "--logo-position", "5", "--background", "transparent",
                                   "--transparency-dither", "90", "--colors", "64",
                                   "--uniformity", "50", rose, rose};
  // A caption needs an installed caption font; without one the option is refused.
  CliRun run = gif([&] {
    // Works on a copy so that `args` stays free of the caption for the second attempt below.
    auto withCaption = args;
    // The caption options land after the image paths, so this also relies on options being
    // accepted behind images.
    withCaption.insert(withCaption.end(), {"--caption", "你好 GIF", "--text-colour", "8"});
    return withCaption;
  }());
  // Only the missing font leads to a second run without the caption. Any other failure keeps its
  // status and is caught by the assertion that follows.
  if (run.status == 2 && run.errors.find("没有安装文字字体") != std::string::npos) run = gif(args);
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(identify("%m %Wx%H|", out), "GIF 200x100|GIF 200x100|");
}

TEST_F(GifCommandTest, OptionFormsAndColourCount) {
  const std::string plasma = photo("-dash.png", "-size 60x40 -seed 1 plasma:");
  // Another seed gives a different picture. Two equal frames could have the later one reduced to
  // clear pixels, which would disturb the colour count.
  const std::string other = photo("other.png", "-size 60x40 -seed 2 plasma:");
  // `expected` is the start of identify's answer, not necessarily all of it.
  struct Case { std::vector<std::string> options; const char* expected; };
  const Case cases[] = {
      {{"--delay=0.5", "--colors", "2"}, "50 2|50 2|"},
      {{"--delay", "5.", "--colors=default"}, "500 "},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-o", out};
    args.insert(args.end(), c.options.begin(), c.options.end());
    // The "--" ends the options, so what follows is taken as image paths.
    args.insert(args.end(), {"--", plasma, other});
    CliRun run = gif(args);
    ASSERT_EQ(run.status, 0) << run.errors;
    // Cuts the answer to the length of the expected text. "500 " thus checks only the first delay,
    // 5 s from "5.", and leaves the default colour count open, while "50 2|50 2|" covers both
    // frames.
    EXPECT_EQ(identify("%T %k|", out).substr(0, std::string(c.expected).size()), c.expected);
  }
}

TEST_F(GifCommandTest, UnusableImagesAreReportedAndSkipped) {
  const std::string good = photo("good.png", "rose:");
  const std::string text = folder + "/notes.png";
  writeBytes(text, "just some words\n");
  const std::string empty = folder + "/empty.png";
  writeBytes(empty, "");
  const std::string truncated = folder + "/truncated.png";
  const std::string whole = readFile(photo("whole.png", "-size 64x64 plasma:"));
  // Half of the file still begins with the PNG signature, so it is recognised as an image and
  // fails only on decoding. That is why its notice differs from the one for the text file.
  writeBytes(truncated, whole.substr(0, whole.size() / 2));
  const std::string missing = folder + "/missing.png";
  const std::string pngNamedJpg = folder + "/really-png.jpg";
  // PNG data under a .jpg name must count as a usable image, hence two frames and no notice in its
  // case.
  fs::copy_file(good, pngNamedJpg);

  // Files are typed by their first bytes; each unusable one gets its notice
  // and, with --skip-bad, the GIF is made from the rest. With none left the
  // command fails.
  struct Case { std::vector<std::string> images; std::string notice; int frames; };
  const Case cases[] = {
      {{missing, good}, "图片读取失败:\r\n" + missing + ": No such file or directory", 1},
      {{good, text}, "无法识别的图片:\r\n" + text, 1},
      {{good, empty}, "无法识别的图片:\r\n" + empty, 1},
      {{good, truncated}, "图片读取失败@生成缩略图：", 1},
      {{pngNamedJpg, good}, "", 2},
      {{text}, "无法识别的图片:\r\n" + text, 0},
      {{empty, missing}, "图片读取失败:\r\n" + missing + ": No such file or directory", 0},
  };
  for (const Case& c : cases) {
    // Old content is put back before each case: a failing run must leave it alone, and a
    // successful run must replace it with a GIF.
    writeBytes(out, "keep me");
    std::vector<std::string> args = {"-o", out, "--size", "100x100", "--skip-bad"};
    args.insert(args.end(), c.images.begin(), c.images.end());
    CliRun run = gif(args);
    EXPECT_LT(run.status, 128) << "crashed on " << c.images.back();
    EXPECT_NE(run.errors.find(c.notice), std::string::npos) << run.errors;
    if (c.frames == 0) {
      EXPECT_EQ(run.status, 1) << c.images.back();
      EXPECT_NE(run.errors.find("没有一张图片可以使用"), std::string::npos) << run.errors;
      EXPECT_EQ(readFile(out), "keep me");
    } else {
      EXPECT_EQ(run.status, 0) << run.errors;
      // %p prints the index of each frame, so one frame gives "0" and two give "0" and "1" on
      // separate lines.
      EXPECT_EQ(identify("%p\n", out), c.frames == 1 ? "0\n" : "0\n1\n") << c.images.back();
    }
  }
  // Neither the successful nor the failed runs may leave a file with this name part beside the
  // output.
  for (const auto& item : fs::directory_iterator(folder))
    EXPECT_EQ(item.path().filename().string().find(".pelorin-gif-"), std::string::npos);
}

TEST_F(GifCommandTest, TransitionsAfterEveryFrame) {
  const std::string red = photo("red.png", "-size 40x30 xc:red");
  const std::string blue = photo("blue.png", "-size 40x30 xc:blue");
  CliRun run = gif({"-o", out, "--transitions", "2", "--delay", "0.5", red, blue});
  EXPECT_EQ(run.status, 0) << run.errors;
  // red, two blends, blue, two blends back into red: delays 50, 9, 9, 50, 9, 9.
  EXPECT_EQ(identify("%T ", out), "50 9 9 50 9 9 ");
  EXPECT_EQ(gif({"-o", out, "--transitions", "0", red}).status, 2);
  // Here the image path stands where the number should be.
  EXPECT_EQ(gif({"-o", out, "--transitions", red}).status, 2);
  // Six frames per image: 400 images would give 2400 frames.
  std::vector<std::string> many = {"-o", out, "--transitions", "5"};
  many.insert(many.end(), 400, red);
  CliRun refused = gif(many);
  // Status 1, not 2: each option is valid by itself and only the sum of images and blends is too
  // large. Too many images on the command line alone end with 2.
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.errors.find("已添加图片(400) + 将要添加的过渡动画图片(2000) = 2400 张"),
            std::string::npos) << refused.errors;
}

TEST_F(GifCommandTest, BadOptionsExitWithUsageStatus) {
  const std::string good = photo("good.png", "rose:");
  // Each case breaks one thing in an otherwise usable command, and `message` is the part of the
  // error text that must name it.
  struct Case { std::vector<std::string> args; const char* message; };
  const Case cases[] = {
      {{"--frobnicate", "-o", out, good}, "未知的选项 \"--frobnicate\""},
      {{good}, "没有指定输出文件"},
      {{"-o", out}, "没有指定图片文件"},
      {{"-o", out, "--loop", "10", good}, "--loop: 无效的值 \"10\""},
      {{"-o", out, "--size", "10x100", good}, "宽度必须在 16 - 1920 之间"},
      {{"-o", out, "--size", "100x1081", good}, "高度必须在 16 - 1080 之间"},
      {{"-o", out, "--size", "big", good}, "--size 需要"},
      {{"-o", out, "--delay", "61", good}, "要求 0.00 和 60.00 之间的数"},
      {{"-o", out, "--delay", "-1", good}, "要求 0.00 和 60.00 之间的数"},
      {{"-o", out, "--delays", "0.1,0.2", good}, "--delays 给出了 2 个延迟，但有 1 张图片"},
      {{"-o", out, "--colors", "100", good}, "--colors: 无效的值"},
      {{"-o", out, "--uniformity", "55", good}, "--uniformity: 无效的值"},
      {{"-o", out, "--background", "pink", good}, "--background: 无效的值"},
      {{"-o", out, "--transparency-dither", "0", good}, "--transparency-dither: 无效的值"},
      {{"-o", out, "--font-size", "17", good}, "--font-size: 无效的值"},
      {{"-o", out, "--text-colour", "12", good}, "--text-colour: 无效的值"},
      {{"-o", out, "--caption-position", "6", good}, "--caption-position: 无效的值"},
      {{"-o", out, good, "--delay"}, "--delay 需要一个值"},
      {{"-o", out, "--caption", "x", "--font", "No Such Font", good}, "No Such Font"},
  };
  for (const Case& c : cases) {
    CliRun run = gif(c.args);
    EXPECT_EQ(run.status, 2) << c.message << "\n" << run.errors;
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    // The refusal has to come before the output is created, and `out` is never written in this
    // test, so one bad case cannot hide behind another.
    EXPECT_FALSE(fs::exists(out)) << c.message;
  }
}

TEST_F(GifCommandTest, MoreThanFrameLimitIsRefused) {
  const std::string good = photo("good.png", "rose:");
  std::vector<std::string> args = {"-o", out};
  // One more than the limit of 1900. The same path is repeated, so duplicates count as separate
  // images.
  args.insert(args.end(), 1901, good);
  CliRun run = gif(args);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.errors.find("最多可以添加 1900 张图片"), std::string::npos) << run.errors;
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(GifCommandTest, OversizedLogoIsRefused) {
  const std::string good = photo("good.png", "rose:");
  // One pixel wider than the 70 x 46 frame taken from the image, yet low enough to fit. A single
  // side that is too large is enough for a refusal.
  const std::string logo = photo("logo.png", "-size 71x20 xc:blue");
  CliRun run = gif({"-o", out, "--logo", logo, good});
  EXPECT_EQ(run.status, 1) << run.errors;
  EXPECT_NE(run.errors.find("选择的图标尺寸过大(71 x 20)，请选择一个不大于 70 x 46 的图标。"),
            std::string::npos)
      << run.errors;
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(GifCommandTest, InterruptStopsWithoutFile) {
  const std::string small = photo("small.png", "-size 16x16 plasma:");
  writeBytes(out, "keep me");
  std::vector<std::string> argv = {PELORIN_CLI_PATH, "gif", "-o", out, "--size", "16x16"};
  for (int i = 0; i < 300; ++i) argv.push_back(small);
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  // Forks by hand because the test needs the process id and the messages while the program is
  // still running.
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], 2);
    close(pipeFds[0]);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    // execv expects the argument list to end with a null pointer. The other pointers refer into
    // `argv`, which must stay unchanged until the call.
    args.push_back(nullptr);
    setenv("PELORIN_GIF_CONFIG_DIR", (folder + "/config").c_str(), 1);
    execv(args[0], args.data());
    // Reached only if execv fails. _exit leaves without running the exit handlers or flushing the
    // buffers copied from the test process.
    _exit(127);
  }
  // The parent must give up its own write end, or read would never report the end of the output
  // after the child has exited.
  close(pipeFds[1]);
  // The interrupt comes once the second frame is loading, long before the end.
  std::string errors;
  bool interrupted = false;
  char buffer[4096];
  // Reads on after the signal until the pipe closes, so the child cannot block on a full pipe and
  // later messages are collected too.
  for (ssize_t got; (got = read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
    errors.append(buffer, static_cast<size_t>(got));
    // Searches all the text so far, since one read may end in the middle of a message. The current
    // number is padded to the width of the total, hence the extra blanks before the 1.
    if (!interrupted && errors.find("加载图片:   1 / 300") != std::string::npos) {
      kill(pid, SIGINT);
      interrupted = true;
    }
  }
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(interrupted) << errors;
  // The program has to handle SIGINT itself and exit normally. Its status 130 is 128 plus 2, the
  // number of SIGINT.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_EQ(errors.find("加载图片: 300 / 300"), std::string::npos);
  EXPECT_EQ(errors.find("正在生成gif动态图..."), std::string::npos);
  EXPECT_EQ(readFile(out), "keep me");
  for (const auto& item : fs::directory_iterator(folder))
    EXPECT_EQ(item.path().filename().string().find(".pelorin-gif-"), std::string::npos);
}

TEST_F(GifCommandTest, UnwritableTargetFolderFails) {
  // Found before any image is read, with the folder and the system's reason.
  const std::string good = photo("good.png", "rose:");
  CliRun run = gif({"-o", folder + "/no/such/folder/out.gif", good, good});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.errors.find("pelorin-gif-cli gif: 无法创建 \"" + folder +
                            "/no/such/folder/out.gif\": " + folder +
                            "/no/such/folder: No such file or directory"),
            std::string::npos)
      << run.errors;
  EXPECT_EQ(run.errors.find("读取图片"), std::string::npos) << run.errors;
}

}  // namespace

// With --skip-bad and the first image's size, a first image that decodes but
// whose size cannot be read is skipped and named, and the size comes from the
// first image that was read.
TEST_F(GifCommandTest, SkipBadTakesTheSizeFromTheFirstImageRead) {
  const std::string sizeless = photo("sizeless.bmp", "-size 30x20 xc:red");
  std::string bytes = readFile(sizeless);
  // In a BMP these four bytes follow the two letters "BM". The pixel data stays intact, so the
  // picture can still be decoded.
  bytes.replace(2, 4, std::string(4, '\0'));  // the header's file size: 0
  writeBytes(sizeless, bytes);
  const std::string rose = photo("rose.png", "rose:");  // 70 x 46
  CliRun run = gif({"-o", out, "--skip-bad", sizeless, rose});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(run.errors.find(sizeless), std::string::npos) << run.errors;
  EXPECT_EQ(run.errors.find("无法读取第1张图片的尺寸数据"), std::string::npos) << run.errors;
  EXPECT_EQ(run.errors.find("错误: 错误："), std::string::npos) << run.errors;
  // A single line means a single frame, and 70x46 shows that the size came from the second image
  // and not from the skipped 30x20 one.
  EXPECT_EQ(identify("%wx%h\n", out), "70x46\n");
}

// A message whose text starts with its title is printed once titled, and a
// pipe as the target is the user's matter, with no vendor to contact.
TEST_F(GifCommandTest, APipeAsTargetIsNamedOnceTitledWithoutTheVendor) {
  const std::string rose = photo("rose.png", "rose:");
  const std::string pipe = folder + "/pipe.gif";
  // Nothing reads from this pipe, so an ordinary open for writing would wait for a reader. The
  // command has to notice the kind of file and end with its message.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  CliRun run = gif({"-o", pipe, rose, rose});
  EXPECT_EQ(run.status, 1) << run.errors;
  EXPECT_NE(run.errors.find("pelorin-gif-cli gif: 错误：" + pipe + ": 是管道"), std::string::npos)
      << run.errors;
  EXPECT_EQ(run.errors.find("错误: 错误"), std::string::npos) << run.errors;
  EXPECT_EQ(run.errors.find("客服"), std::string::npos) << run.errors;
}
