/*
 * Exports small lists of generated frames as animated WebP and APNG and reads the files back with
 * outside tools and from their raw chunk bytes. The fixture holds the frame list, output settings,
 * target path and stop flag, and its run() hands them to the export, so a test must set them
 * before that call. One table of formats drives both the parameterised tests of good output and
 * the loops over stopped and failed runs. The last tests call the timing helpers directly, on
 * bytes built by hand and on plain numbers.
 */
#include "video/animation_export.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "common/text.h"
#include "render/gif_export.h"
#include "support/image_fixtures.h"
#include "support/recording_services.h"

namespace {

namespace fs = std::filesystem;

// Raises the stop flag from inside a progress report, so the stop falls at the same point of the
// work in each run instead of depending on a timer.
class StoppingSink : public ProgressSink {
public:
  StoppingSink(StopFlag& stop, std::string stopAt) : stop_(stop), stopAt_(std::move(stopAt)) {}
  void setText(const std::string& text) override {
    texts.push_back(text);
    // The text must match exactly; if the export words its progress differently, the flag stays
    // down and the export runs to its end.
    if (text == stopAt_) stop_.store(1);
  }
  void complete(JobOutcome outcome) override { completions.push_back(outcome); }
  std::vector<std::string> texts;
  // Kept as a list so that a test can tell one completion report from none or from two.
  std::vector<JobOutcome> completions;

private:
  // A reference to the flag the export polls, so that flag must outlive the sink.
  StopFlag& stop_;
  std::string stopAt_;
};

// Standard output of a command made from test paths only.
std::string commandOutput(const std::string& command) {
  std::string text;
  // MAGICK_CONFIGURE_PATH is removed so that the tools do not inherit an image library
  // configuration set for the test process. Error output is dropped, so a failing command shows up
  // as empty text and then as zero frames.
  std::FILE* pipe = popen(("env -u MAGICK_CONFIGURE_PATH " + command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return text;
  char buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
  pclose(pipe);
  return text;
}

// Empty lines are dropped, so a trailing newline does not turn into an extra frame.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

// A file that cannot be opened gives an empty string, in which the chunk searches find nothing.
std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// PNG stores its numbers with the high byte first: 00 00 00 03 gives 3. The caller must make sure
// that four bytes exist at this position.
uint32_t bigEndian(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  // The cast to unsigned char keeps bytes from 0x80 up from being sign-extended over the bits
  // already collected.
  for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// What a reader finds in a written animation.
struct ReadBack {
  int frames = 0;
  int width = 0, height = 0;
  std::vector<int> delaysMs;
  // -1 means that no loop count was found, which must stay distinct from 0, an endless loop.
  int plays = -1;
};

// The image library reads animated WebP (frames, canvas size, delays; each
// frame may be a smaller rectangle of the canvas); the loop
// count is the ANIM chunk's.
ReadBack readWebp(const std::string& path) {
  ReadBack back;
  // The command prints one line per frame. %W and %H give the canvas, where the lower-case forms
  // would give the frame's own rectangle.
  for (const std::string& line : lines(commandOutput("identify -format '%W %H %T\\n' '" + path + "'"))) {
    int w = 0, h = 0, ticks = 0;
    if (std::sscanf(line.c_str(), "%d %d %d", &w, &h, &ticks) != 3) continue;
    back.width = w;
    back.height = h;
    // %T counts hundredths of a second, so 25 ticks become 250 ms.
    back.delaysMs.push_back(ticks * 10);
    ++back.frames;
  }
  const std::string bytes = fileBytes(path);
  const size_t anim = bytes.find("ANIM");
  // After the tag come four bytes of size and four of background colour, so the loop count lies at
  // offsets 12 and 13, low byte first. The chunk must therefore reach 14 bytes past the start of
  // its tag.
  if (anim != std::string::npos && anim + 14 <= bytes.size())
    back.plays = static_cast<unsigned char>(bytes[anim + 12]) |
                 static_cast<unsigned char>(bytes[anim + 13]) << 8;
  return back;
}

// ffprobe reads APNG (frames, size, each frame's duration); the plays are
// the acTL chunk's.
ReadBack readApng(const std::string& path) {
  ReadBack back;
  const std::string probe = commandOutput(
      "ffprobe -v error -f apng -show_frames -show_entries frame=width,height,pkt_duration_time "
      "-of csv=p=0 '" + path + "'");
  for (const std::string& line : lines(probe)) {
    int w = 0, h = 0;
    double seconds = 0;
    // ffprobe prints the fields in its own order, not the requested one, so the duration is read
    // first.
    if (std::sscanf(line.c_str(), "%lf,%d,%d", &seconds, &w, &h) != 3) continue;
    back.width = w;
    back.height = h;
    // Rounding is needed because a decimal fraction times 1000 can land just below the whole
    // number, and truncation would lose a millisecond.
    back.delaysMs.push_back(static_cast<int>(std::lround(seconds * 1000)));
    ++back.frames;
  }
  const std::string bytes = fileBytes(path);
  const size_t actl = bytes.find("acTL");
  // The tag is followed by four bytes of size... no, see the offsets used here: the plays are the
  // four bytes from offset 8, so 12 bytes must be present.
  if (actl != std::string::npos && actl + 12 <= bytes.size())
    back.plays = static_cast<int>(bigEndian(bytes, actl + 8));
  return back;
}

class AnimationExportTest : public ::testing::Test {
protected:
  void SetUp() override {
    startMagickForTests();
    folder = makeTestFolder();
    output.width = 64;
    output.height = 48;
  }

  // A frame with a gradient of its own, so no two frames are alike, larger
  // than the output so that the render scales it.
  std::string makeFrame(int index) {
    const std::string path = folder + "/frame" + std::to_string(index) + ".png";
    // The shade steps by 90 and wraps at 256: frames 0 to 4 get 0, 90, 180, 14 and 104.
    const int shade = (index * 90) % 256;
    EXPECT_TRUE(runConvert(format("-size 128x96 gradient:'rgb(%d,40,%d)-rgb(250,%d,20)' '%s'",
                                  shade, 255 - shade, 255 - shade, path.c_str())));
    return path;
  }

  // Entry i pairs picture i with delay i. Calling this again writes the same file names anew, so a
  // test that repeats it must empty the list first.
  void addFrames(const std::vector<double>& delays) {
    for (size_t i = 0; i < delays.size(); ++i)
      frames.append(makeFrameEntry(makeFrame(static_cast<int>(i)), delays[i]));
  }

  JobOutcome run(const AnimationSettings& settings, ProgressSink& sink) {
    // The context is built for each run, so changes a test makes to the output settings beforehand
    // take effect.
    const RenderContext context{output, fonts};
    return runAnimationExport(frames, context, settings, target, sink, stop);
  }

  JobOutcome run(const AnimationSettings& settings) {
    ProgressSink sink;
    return run(settings, sink);
  }

  // Names what an export left in the folder, leaving out the source frames and the old.out target.
  // A temporary file that was not removed appears here, and so does a finished out file.
  std::vector<std::string> leftovers() {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder)) {
      const std::string name = item.path().filename();
      if (name.rfind("frame", 0) != 0 && name != "old.out") names.push_back(name);
    }
    return names;
  }

  // Frame `index` of an animation as a PNG, decoded by FFmpeg (APNG) or the
  // image library (WebP).
  std::string frameImage(const std::string& path, AnimationFormat kind, int index) {
    const std::string png = format("%s/decoded%d.png", folder.c_str(), index);
    // FFmpeg's frame number n starts at 0, and the escaped comma keeps the filter from being split
    // in two. For WebP, -coalesce first rebuilds full canvases from partial frames and writes all
    // of them. If that fails, the returned name has no file behind it and the caller's read fails.
    if (kind == AnimationFormat::Apng)
      commandOutput(format("ffmpeg -v error -y -f apng -i '%s' -vf 'select=eq(n\\,%d)' "
                           "-frames:v 1 '%s'", path.c_str(), index, png.c_str()));
    else if (runConvert(format("'%s' -coalesce '%s/webp%%d.png'", path.c_str(), folder.c_str())))
      return format("%s/webp%d.png", folder.c_str(), index);
    return png;
  }

  RecordingServices recorder;
  std::string folder;
  std::string target;
  OutputSettings output;
  FontFileTable fonts;
  FrameList frames;
  // Each test starts with a fresh flag, but a test that exports several times must lower it itself
  // between runs.
  StopFlag stop{0};
};

struct FormatCase {
  // Becomes part of the test name, so it may hold only letters, digits and underscores.
  const char* name;
  AnimationSettings settings;
  const char* extension;
};

const FormatCase FormatCases[] = {
    {"WebpLossy", {AnimationFormat::WebP, false, DefaultWebpQuality}, ".webp"},
    {"WebpLossless", {AnimationFormat::WebP, true, DefaultWebpQuality}, ".webp"},
    {"Apng", {AnimationFormat::Apng, false, 0}, ".png"},
};

class AnimationFormatTest : public AnimationExportTest,
                            public ::testing::WithParamInterface<FormatCase> {};

TEST_P(AnimationFormatTest, ReadsBackWithEveryFramesDelayTheSizeAndTheLoopCount) {
  const FormatCase& kind = GetParam();
  // The four delays differ, so a swapped, merged or averaged delay shows, and the long last one
  // catches a wrong final frame time.
  addFrames({0.1, 0.25, 0.5, 1.0});
  output.loopIndex = 3;
  target = folder + "/out" + kind.extension;
  ASSERT_EQ(run(kind.settings), JobOutcome::Finished);
  const ReadBack back =
      kind.settings.format == AnimationFormat::WebP ? readWebp(target) : readApng(target);
  EXPECT_EQ(back.frames, 4);
  EXPECT_EQ(back.width, 64);
  EXPECT_EQ(back.height, 48);
  EXPECT_EQ(back.delaysMs, (std::vector<int>{100, 250, 500, 1000}));
  EXPECT_EQ(back.plays, 3);
  EXPECT_TRUE(leftovers().size() == 1) << "only the animation is left";
}

TEST_P(AnimationFormatTest, EndlessLoopIsZeroPlays) {
  const FormatCase& kind = GetParam();
  addFrames({0.2, 0.2});
  output.loopIndex = 0;
  target = folder + "/out" + kind.extension;
  ASSERT_EQ(run(kind.settings), JobOutcome::Finished);
  const ReadBack back =
      kind.settings.format == AnimationFormat::WebP ? readWebp(target) : readApng(target);
  EXPECT_EQ(back.frames, 2);
  EXPECT_EQ(back.plays, 0);
}

// A frame of the animation against the same frame of the GIF made from the
// same list and settings: the same render (size, scale, background), full
// colour where the GIF has its palette.
TEST_P(AnimationFormatTest, FramePixelsMatchTheGifs) {
  const FormatCase& kind = GetParam();
  addFrames({0.2, 0.2, 0.2});
  output.colourListIndex = 3;
  // 256 colours is the most a GIF palette can hold, which keeps the palette's rounding small
  // against the limit below.
  output.colourCount = 256;
  const std::string gif = folder + "/out.gif";
  {
    ProgressSink sink;
    const RenderContext context{output, fonts};
    ASSERT_EQ(runGifExport(frames, context, gif, sink, stop), JobOutcome::Finished);
  }
  target = folder + "/out" + kind.extension;
  ASSERT_EQ(run(kind.settings), JobOutcome::Finished);
  const std::string mine = frameImage(target, kind.settings.format, 1);
  const std::string gifFrame = folder + "/giframe.png";
  ASSERT_TRUE(runConvert(format("'%s' -coalesce '%s/gifall%%d.png'", gif.c_str(), folder.c_str())));
  ASSERT_TRUE(runConvert(format("'%s/gifall1.png' '%s'", folder.c_str(), gifFrame.c_str())));
  // The following frame serves as a control. For WebP this call decodes the whole animation again
  // and rewrites the file named by mine, with the same picture.
  const std::string other = frameImage(target, kind.settings.format, 2);
  WandPtr a = newWand(), b = newWand(), c = newWand();
  ASSERT_EQ(MagickReadImage(a.get(), mine.c_str()), MagickTrue);
  ASSERT_EQ(MagickReadImage(b.get(), gifFrame.c_str()), MagickTrue);
  ASSERT_EQ(MagickReadImage(c.get(), other.c_str()), MagickTrue);
  double same = 0, differs = 0;
  int points = 0;
  // Samples 6 rows (2 to 47) and 7 columns (2 to 56), which makes 42 points.
  for (long y = 2; y < 48; y += 9)
    for (long x = 2; x < 64; x += 9) {
      const Rgba p = pixelAt(a.get(), x, y), q = pixelAt(b.get(), x, y), r = pixelAt(c.get(), x, y);
      same += std::fabs(p.red - q.red) + std::fabs(p.green - q.green) + std::fabs(p.blue - q.blue);
      differs += std::fabs(r.red - q.red) + std::fabs(r.green - q.green) + std::fabs(r.blue - q.blue);
      ++points;
    }
  // Three channels per point are averaged, and 257 brings 16-bit values to the 0 to 255 scale: a
  // mean difference of 1542 is 6 levels.
  const double meanSame = same / (3.0 * points) / 257.0, meanOther = differs / (3.0 * points) / 257.0;
  EXPECT_LT(meanSame, 6.0) << "levels of 255 per channel";
  // Without this lower limit, an export that repeated one picture or a comparison of blank images
  // could pass.
  EXPECT_GT(meanOther, 20.0) << "the next frame is another picture";
}

INSTANTIATE_TEST_SUITE_P(Formats, AnimationFormatTest, ::testing::ValuesIn(FormatCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AnimationExportTest, StopLeavesNoFileAndKeepsTheExistingTarget) {
  for (const FormatCase& kind : FormatCases) {
    SCOPED_TRACE(kind.name);
    frames = FrameList();
    addFrames({0.1, 0.1, 0.1, 0.1, 0.1});
    target = folder + "/old.out";
    // The old content lets the test see a target that was opened or replaced before the export had
    // succeeded.
    writeBytes(target, "existing");
    // The sink of the previous format left the flag raised, and the next export would stop before
    // reaching the chosen text.
    stop.store(0);
    StoppingSink sink(stop, "加载图片: 3 / 5");
    EXPECT_EQ(run(kind.settings, sink), JobOutcome::Stopped);
    EXPECT_EQ(sink.completions, (std::vector<JobOutcome>{JobOutcome::Stopped}));
    EXPECT_EQ(fileBytes(target), "existing");
    EXPECT_TRUE(leftovers().empty());
  }
}

TEST_F(AnimationExportTest, UnreadableFrameFailsWithoutAFileAndKeepsTheTarget) {
  for (const FormatCase& kind : FormatCases) {
    SCOPED_TRACE(kind.name);
    frames = FrameList();
    addFrames({0.1, 0.1, 0.1});
    // The file goes after its entry was made, so the list looks complete and the failure comes
    // only when the export reads the middle frame.
    fs::remove(frames.at(1)->sourcePath);
    target = folder + "/old.out";
    writeBytes(target, "existing");
    // The recorder keeps its messages across the loop, so only growth since this point shows that
    // this format reported the error.
    const size_t shown = recorder.messages().size();
    stop.store(0);
    EXPECT_EQ(run(kind.settings), JobOutcome::Stopped);
    EXPECT_GT(recorder.messages().size(), shown) << "the frame's message";
    EXPECT_EQ(fileBytes(target), "existing");
    EXPECT_TRUE(leftovers().empty());
  }
}

TEST_F(AnimationExportTest, TargetInAMissingFolderSaysSoAndWritesNothing) {
  addFrames({0.1, 0.1});
  target = folder + "/missing/out.webp";
  EXPECT_EQ(run({AnimationFormat::WebP, false, DefaultWebpQuality}), JobOutcome::Stopped);
  ASSERT_FALSE(recorder.messageTexts().empty());
  EXPECT_EQ(recorder.messageTexts().back().rfind("错误：", 0), 0u);
  // The export must not create the missing parent folder.
  EXPECT_FALSE(fs::exists(folder + "/missing"));
}

// The WebP encoder writes an endless loop and a last delay of its own.
TEST(WebpTiming, SetsTheLoopAndGivesTheLastFrameTheRestOfTheTime) {
  // Builds a RIFF chunk: tag, four-byte size with the low byte first, then the body. An odd body
  // gets a padding byte that the size does not count, so a reader must skip it to find the next
  // chunk.
  auto chunk = [](const std::string& tag, std::string body) {
    std::string out = tag;
    for (int i = 0; i < 4; ++i) out += static_cast<char>(body.size() >> (8 * i) & 0xff);
    out += body;
    if (body.size() & 1) out += '\0';
    return out;
  };
  // The duration takes three bytes from offset 12 of the 16-byte frame header, low byte first: 250
  // becomes FA 00 00.
  auto frame = [&](int duration) {
    std::string body(16, '\0');
    for (int i = 0; i < 3; ++i) body[12 + i] = static_cast<char>(duration >> (8 * i) & 0xff);
    return chunk("ANMF", body);
  };
  std::string data = "RIFF0000WEBP" + chunk("VP8X", std::string(10, '\0')) +
                     chunk("ANIM", std::string(6, '\0')) + frame(100) + frame(250) + frame(33);
  // The total of 1350 ms less the 100 and 250 of the earlier frames leaves 1000 for the last,
  // replacing its 33. The bytes are changed in place, so the length stays the same.
  ASSERT_TRUE(setWebpTiming(reinterpret_cast<unsigned char*>(data.data()), data.size(), 7, 1350));
  const size_t anim = data.find("ANIM");
  EXPECT_EQ(static_cast<unsigned char>(data[anim + 12]), 7);
  const size_t last = data.rfind("ANMF");
  // Offset 20 is the 8 bytes of tag and size plus the 12 before the duration.
  const int duration = static_cast<unsigned char>(data[last + 20]) |
                       static_cast<unsigned char>(data[last + 21]) << 8 |
                       static_cast<unsigned char>(data[last + 22]) << 16;
  EXPECT_EQ(duration, 1000);
  // A still picture has neither a loop chunk nor frame chunks, so there is nothing to set and the
  // call reports false.
  std::string still = "RIFF0000WEBP" + chunk("VP8 ", "xx");
  EXPECT_FALSE(setWebpTiming(reinterpret_cast<unsigned char*>(still.data()), still.size(), 0, 10));
}

TEST(AnimationDelays, AreTheGifsHundredthsInMilliseconds) {
  // 0.29f is stored slightly below 0.29, so cutting its exact value to hundredths would give 28
  // and 280 ms; the expected 290 requires rounding.
  EXPECT_EQ(animationDelayMilliseconds(0.29f), 290);
  EXPECT_EQ(animationDelayMilliseconds(0.0), 0);
  // A negative delay counts as none.
  EXPECT_EQ(animationDelayMilliseconds(-1), 0);
  EXPECT_EQ(animationPlays(0), 0);
  EXPECT_EQ(animationPlays(3), 3);
}

}  // namespace
