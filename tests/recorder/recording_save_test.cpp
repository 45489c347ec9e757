#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "common/text.h"
#include "recorder/frame_encoding.h"
#include "recorder/recording_options.h"
#include "recorder/recording_save.h"
#include "recorder/recording_timing.h"
#include "support/planted_names.h"
#include "support/recording_services.h"
#include "support/thread_cap.h"
#include "video/mp4_test_support.h"

namespace {

// A recording of `count` frames at `rate`, each a different grey so that
// the optimiser keeps every frame.
Recording greyRecording(int count, int rate, int width = 48, int height = 32) {
  Recording recording;
  recording.width = width;
  recording.height = height;
  recording.framesPerSecond = rate;
  for (int i = 0; i < count; ++i) {
    ScreenImage image{width, height,
                      std::vector<uint8_t>(static_cast<size_t>(width) * height * 4,
                                           static_cast<uint8_t>(20 + i * 7))};
    recording.frames.push_back(encodeFrame(image, RecordFormat::Jpeg, 90));
  }
  return recording;
}

struct TextSink : ProgressSink {
  void setText(const std::string& text) override { texts.push_back(text); }
  void setPosition(int position) override { positions.push_back(position); }
  void setStopEnabled(bool enabled) override { stopEnabled = enabled; }
  void complete(JobOutcome result) override { outcome = result; }
  std::vector<std::string> texts;
  std::vector<int> positions;
  bool stopEnabled = true;
  JobOutcome outcome = JobOutcome::Stopped;
};

class RecordingSaveTest : public testing::Test {
protected:
  RecordingSaveTest() { quietLibraries(); }
  RecordingServices services;
  TempFolder folder;
};

// Frames one interval apart (33 ms at 30 a second, 142 ms at 7), their
// centiseconds rounded on the running total.
TEST_F(RecordingSaveTest, GifDelaysFollowTheRate) {
  const std::pair<int, std::vector<size_t>> cases[] = {
      {10, {10, 10, 10}}, {30, {3, 4, 3}}, {7, {14, 14, 15}}, {1, {100, 100, 100}}};
  for (const auto& [rate, centiseconds] : cases) {
    SCOPED_TRACE(rate);
    Recording recording = greyRecording(3, rate);
    StopFlag stop{0};
    TextSink sink;
    const std::string path = folder / ("r" + std::to_string(rate) + ".gif");
    ASSERT_EQ(runRecordingGif(recording, RecordingGifChoices{}, path, sink, stop),
              JobOutcome::Finished);
    WandPtr back = newWand();
    ASSERT_EQ(MagickReadImage(back.get(), path.c_str()), MagickTrue);
    EXPECT_EQ(MagickGetNumberImages(back.get()), 3u);
    MagickResetIterator(back.get());
    std::vector<size_t> delays;
    while (MagickNextImage(back.get()) != MagickFalse)
      delays.push_back(MagickGetImageDelay(back.get()));
    EXPECT_EQ(delays, centiseconds);
  }
}

// A frame whose bytes the library cannot read is named by its number.
TEST_F(RecordingSaveTest, GifNamesTheFrameItCannotRead) {
  Recording recording = greyRecording(4, 10);
  recording.frames[2] = EncodedImage{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  StopFlag stop{0};
  TextSink sink;
  const std::string path = folder / "bad.gif";
  EXPECT_EQ(runRecordingGif(recording, RecordingGifChoices{}, path, sink, stop),
            JobOutcome::Stopped);
  ASSERT_EQ(services.messages().size(), 1u);
  EXPECT_NE(services.messages()[0].text.find("无法读取第 3 帧"), std::string::npos)
      << services.messages()[0].text;
  EXPECT_FALSE(std::filesystem::exists(path));
}

// More than 20 frames show "优化帧..."; 20 do not. The texts count frames,
// the bar runs over both halves, writing disables the stop button.
TEST_F(RecordingSaveTest, GifProgressTexts) {
  for (int count : {20, 21}) {
    SCOPED_TRACE(count);
    Recording recording = greyRecording(count, 10);
    StopFlag stop{0};
    TextSink sink;
    ASSERT_EQ(runRecordingGif(recording, RecordingGifChoices{}, folder / "p.gif", sink, stop),
              JobOutcome::Finished);
    const bool optimisingShown =
        std::find(sink.texts.begin(), sink.texts.end(), "优化帧...") != sink.texts.end();
    EXPECT_EQ(optimisingShown, count > 20);
    EXPECT_EQ(sink.texts.front(), format("加载帧: %2d / %d", 1, count));
    EXPECT_NE(std::find(sink.texts.begin(), sink.texts.end(), format("处理帧: %2d / %d", count, count)),
              sink.texts.end());
    EXPECT_EQ(sink.texts.back(), "正在生成gif动态图...");
    EXPECT_FALSE(sink.stopEnabled);
    EXPECT_EQ(sink.positions.back(), static_cast<int>(count * 0.5 + (count - 1) * 0.5));
  }
}

TEST_F(RecordingSaveTest, GifLoopColoursAndStop) {
  Recording recording = greyRecording(4, 10);
  StopFlag stop{0};
  TextSink sink;
  RecordingGifChoices choices;
  choices.loop = 3;
  choices.colourCount = recordingColourCount(12);  // "  2色"
  choices.ditherLevel = recordingDitherLevel(1);   // "100%"
  const std::string path = folder / "loop.gif";
  ASSERT_EQ(runRecordingGif(recording, choices, path, sink, stop), JobOutcome::Finished);
  WandPtr back = newWand();
  ASSERT_EQ(MagickReadImage(back.get(), path.c_str()), MagickTrue);
  EXPECT_EQ(MagickGetImageIterations(back.get()), 3u);
  EXPECT_LE(MagickGetImageColors(back.get()), 2u);

  // A stop asked for during loading leaves no file and keeps an old one.
  writeText(folder / "old.gif", "old");
  struct StoppingSink : TextSink {
    StopFlag* flag = nullptr;
    void setText(const std::string& text) override {
      TextSink::setText(text);
      if (text.rfind("加载帧", 0) == 0) flag->store(1);
    }
  } stopping;
  stopping.flag = &stop;
  EXPECT_EQ(runRecordingGif(recording, choices, folder / "old.gif", stopping, stop),
            JobOutcome::Stopped);
  EXPECT_EQ(readText(folder / "old.gif"), "old");
  EXPECT_EQ(stopping.outcome, JobOutcome::Stopped);
}

// A desktop of `count` frames: a window with lines of "text", a pointer
// that moves a little every frame and a line that is being typed, so that
// the optimisation trims every frame to a different small rectangle.
Recording desktopRecording(int count, RecordFormat format) {
  constexpr int Width = 96, Height = 64;
  Recording recording;
  recording.width = Width;
  recording.height = Height;
  recording.framesPerSecond = 30;
  for (int i = 0; i < count; ++i) {
    ScreenImage image{Width, Height, std::vector<uint8_t>(Width * Height * 4)};
    auto paint = [&](int x, int y, uint8_t b, uint8_t g, uint8_t r) {
      uint8_t* pixel = &image.pixels[(static_cast<size_t>(y) * Width + x) * 4];
      pixel[0] = b, pixel[1] = g, pixel[2] = r;
    };
    for (int y = 0; y < Height; ++y)
      for (int x = 0; x < Width; ++x) {
        const bool window = x > 8 && x < 80 && y > 6 && y < 56;
        const bool text = window && y % 6 < 2 && (x * 7 + y) % 11 < 7 && y < 20 + (i % 5) * 6;
        if (text) paint(x, y, 40, 30, 20);
        else if (window) paint(x, y, 240, 240, 236);
        else paint(x, y, 120, 80, static_cast<uint8_t>(60 + y));
      }
    const int px = 10 + (i * 5) % 70, py = 8 + (i * 3) % 48;
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x <= y && px + x < Width && py + y < Height; ++x) paint(px + x, py + y, 0, 0, 0);
    recording.frames.push_back(encodeFrame(image, format, 90));
  }
  return recording;
}

std::string bytesOf(const std::string& path) { return readText(path); }

// The same recording made the library's own way, from the whole sequence at
// once: every frame decoded into one sequence, its layer optimisation, each
// frame's colours, the recorded delays, and the library's writer.
std::string wholeSequenceGif(const Recording& recording, const RecordingGifChoices& choices,
                             const std::string& path) {
  WandPtr sequence = newWand();
  for (const EncodedImage& bytes : recording.frames) {
    WandPtr frame = newWand();
    EXPECT_TRUE(MagickReadImageBlob(frame.get(), bytes.data(), bytes.size()));
    MagickAddImage(sequence.get(), frame.get());
  }
  WandPtr optimised(MagickOptimizeImageLayers(sequence.get()));
  EXPECT_TRUE(optimised);
  if (!optimised) return "";
  const std::vector<int> delays = recordedGifDelays(recording);
  WandPtr output = newWand();
  MagickResetIterator(optimised.get());
  for (size_t n = 0; MagickNextImage(optimised.get()); ++n) {
    WandPtr frame(MagickGetImage(optimised.get()));
    if (choices.ditherLevel > 0)
      MagickOrderedPosterizeImage(frame.get(), format("o8x8,%d", choices.ditherLevel).c_str());
    MagickSetImageFormat(frame.get(), "GIF");
    if (choices.colourCount > 0) {
      MagickQuantizeImage(frame.get(), static_cast<size_t>(choices.colourCount),
                          MagickGetImageColorspace(frame.get()), 0, MagickFalse, MagickFalse);
    } else {
      size_t length = 0;
      unsigned char* blob = MagickGetImageBlob(frame.get(), &length);
      ClearMagickWand(frame.get());
      MagickReadImageBlob(frame.get(), blob, length);
      MagickRelinquishMemory(blob);
    }
    MagickSetImageDelay(frame.get(), static_cast<size_t>(delays[n]));
    MagickAddImage(output.get(), frame.get());
    if (n == 0) MagickSetImageProperty(output.get(), "loop", std::to_string(choices.loop).c_str());
  }
  MagickSetFormat(output.get(), "gif");
  MagickResetIterator(output.get());
  while (MagickNextImage(output.get())) {
    MagickSetImageFormat(output.get(), "GIF");
    MagickSetImageFilename(output.get(), "");
  }
  MagickResetIterator(output.get());
  std::FILE* file = std::fopen(path.c_str(), "wb");
  EXPECT_TRUE(MagickWriteImagesFile(output.get(), file));
  std::fclose(file);
  return bytesOf(path);
}

// Streamed frame by frame on one thread or eight, the save writes the file
// the library's whole-sequence road writes, for each colour choice and both
// recorded formats.
TEST_F(RecordingSaveTest, GifIsTheLibrarysWholeSequenceFileOnAnyNumberOfThreads) {
  struct Case { const char* name; RecordFormat format; int colourCount, ditherLevel, loop; };
  for (const Case& c : {Case{"jpeg, 256 colours", RecordFormat::Jpeg, 256, 0, 0},
                        Case{"png, default colours", RecordFormat::Png, 0, 0, 3},
                        Case{"jpeg, 16 colours, uniformity", RecordFormat::Jpeg, 16, 16, 1}}) {
    SCOPED_TRACE(c.name);
    const Recording recording = desktopRecording(40, c.format);
    RecordingGifChoices choices;
    choices.colourCount = c.colourCount;
    choices.ditherLevel = c.ditherLevel;
    choices.loop = c.loop;
    const std::string expected = wholeSequenceGif(recording, choices, folder / "library.gif");
    ASSERT_GT(expected.size(), 1000u);
    for (int threads : {1, 8}) {
      ThreadCap cap(threads);
      StopFlag stop{0};
      TextSink sink;
      const std::string path = folder / format("streamed%d.gif", threads);
      ASSERT_EQ(runRecordingGif(recording, choices, path, sink, stop), JobOutcome::Finished);
      EXPECT_TRUE(bytesOf(path) == expected) << threads << " threads";
    }
  }
  EXPECT_TRUE(services.messages().empty());
}

// The frames stream: the first ones are processed and written while later
// ones still load, so the save never holds the whole recording decoded.
TEST_F(RecordingSaveTest, GifProcessesFramesWhileLaterOnesLoad) {
  Recording recording = desktopRecording(80, RecordFormat::Jpeg);
  StopFlag stop{0};
  TextSink sink;
  ASSERT_EQ(runRecordingGif(recording, RecordingGifChoices{}, folder / "s.gif", sink, stop),
            JobOutcome::Finished);
  const auto at = [&](const std::string& text) {
    return std::find(sink.texts.begin(), sink.texts.end(), text) - sink.texts.begin();
  };
  ASSERT_LT(at("加载帧: 80 / 80"), static_cast<long>(sink.texts.size()));
  EXPECT_LT(at("处理帧:  1 / 80"), at("加载帧: 80 / 80"));
  EXPECT_LT(at("处理帧: 40 / 80"), at("加载帧: 80 / 80"));
}

// A frame of another size than the first (damaged data) stops the save with
// its number; nothing is written.
TEST_F(RecordingSaveTest, GifStopsAtAFrameOfAnotherSize) {
  Recording recording = greyRecording(5, 10);
  recording.frames[3] = greyRecording(1, 10, 20, 20).frames[0];
  StopFlag stop{0};
  TextSink sink;
  const std::string path = folder / "sizes.gif";
  EXPECT_EQ(runRecordingGif(recording, RecordingGifChoices{}, path, sink, stop),
            JobOutcome::Stopped);
  ASSERT_EQ(services.messages().size(), 1u);
  EXPECT_NE(services.messages()[0].text.find("第 4 帧"), std::string::npos)
      << services.messages()[0].text;
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(RecordingSaveTest, ListTables) {
  EXPECT_EQ(recordingColourCount(0), 0);
  EXPECT_EQ(recordingColourCount(3), 256);
  EXPECT_EQ(recordingColourCount(12), 2);
  EXPECT_EQ(recordingColourCount(13), 0);
  EXPECT_EQ(recordingDitherLevel(0), 0);
  EXPECT_EQ(recordingDitherLevel(5), 16);
  EXPECT_EQ(recordingDitherLevel(10), 6);
  EXPECT_EQ(recordingDelayCentiseconds(recordingFrameDelay(10)), 10);
  EXPECT_EQ(recordingQualityEntries().size(), 26u);
  EXPECT_EQ(recordingQualityEntries()[DefaultQualityEntry], "90");
  EXPECT_EQ(recordingQualityEntries()[21], "75");
  EXPECT_EQ(qualityEntryFor(85), 15);
  EXPECT_EQ(qualityEntryFor(77), -1);
  EXPECT_EQ(qualityEntryFor(50), 25);
}

// Adds to a list that already holds `held` frames.
struct ListTarget : ImportTarget {
  explicit ListTarget(int held) : count(held) {}
  int frameCount() override { return count; }
  int addFrame(const std::string& path, float delay) override {
    added.push_back(path);
    delays.push_back(delay);
    ++count;
    return 1;
  }
  int count;
  std::vector<std::string> added;
  std::vector<float> delays;
};

// A 10-frame JPEG recording started at t writes t-1001.jpg to t-1010.jpg,
// the recorded bytes as they are, and appends them with the time each frame
// lasted (0.1 s at 10 a second).
TEST_F(RecordingSaveTest, ImportWritesNumberedFilesAndAppendsThem) {
  Recording recording = greyRecording(10, 10);
  StopFlag stop{0};
  TextSink sink;
  ListTarget target(0);
  EXPECT_EQ(runRecordingImport(recording, 0, folder.path(), 1700000000, target, sink, stop),
            JobOutcome::Finished);
  ASSERT_EQ(target.added.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(target.added[i], folder / ("1700000000-" + std::to_string(1001 + i) + ".jpg"));
    EXPECT_EQ(readText(target.added[i]),
              std::string(recording.frames[i].begin(), recording.frames[i].end()));
    EXPECT_FLOAT_EQ(target.delays[i], 0.1f);
  }
  EXPECT_EQ(sink.texts.back(), "处理帧: 10 / 10");
  EXPECT_EQ(sink.positions.back(), 10);
  EXPECT_EQ(importFramePath("/w", 5, 0, 1), "/w/5-1001.png");
  EXPECT_TRUE(services.messages().empty());
}

// With 1895 frames held, 5 are added and the sixth reports the limit; its
// file is written but not added.
TEST_F(RecordingSaveTest, ImportStopsAtTheFrameLimit) {
  Recording recording = greyRecording(10, 10, 8, 8);
  StopFlag stop{0};
  TextSink sink;
  ListTarget target(1895);
  EXPECT_EQ(runRecordingImport(recording, 0, folder.path(), 42, target, sink, stop),
            JobOutcome::Stopped);
  EXPECT_EQ(target.added.size(), 5u);
  ASSERT_EQ(services.messages().size(), 1u);
  EXPECT_EQ(services.messages()[0].text, "最多可以添加 1900 张图片");
  EXPECT_EQ(services.messages()[0].title, "提示");
  EXPECT_TRUE(std::filesystem::exists(folder / "42-1006.jpg"));
  EXPECT_FALSE(std::filesystem::exists(folder / "42-1007.jpg"));
}

TEST_F(RecordingSaveTest, ImportReportsAFileItCannotWrite) {
  Recording recording = greyRecording(3, 10, 8, 8);
  StopFlag stop{0};
  TextSink sink;
  ListTarget target(0);
  const std::string missing = folder / "no-such-folder";
  EXPECT_EQ(runRecordingImport(recording, 0, missing, 7, target, sink, stop), JobOutcome::Stopped);
  EXPECT_TRUE(target.added.empty());
  ASSERT_EQ(services.messages().size(), 1u);
  const MessageRequest message = services.messages()[0];
  EXPECT_EQ(message.title, "错误");
  EXPECT_EQ(message.icon, MessageIcon::Error);
  EXPECT_EQ(message.text.rfind("MagickWriteImage() 发生错误：\n\ndialog_screen_record_save unknown 673 ", 0), 0u)
      << message.text;
  EXPECT_NE(message.text.find(missing + "/7-1001.jpg"), std::string::npos);
}

}  // namespace

// A link and a FIFO planted under the first frame names are passed over for
// the next numbers: every frame is written, in order, into a new file of its
// own, and the planted names and the link's target stay as they were.
TEST_F(RecordingSaveTest, ImportPassesOverPlantedFrameNames) {
  Recording recording = greyRecording(4, 10, 8, 8);
  HangGuard guard;
  PlantedNames planted =
      plantNames({folder / "9-1001.jpg", folder / "9-1002.jpg", folder / "9-1004.jpg"},
                 folder / "outside");
  StopFlag stop{0};
  TextSink sink;
  ListTarget target(0);
  EXPECT_EQ(runRecordingImport(recording, 0, folder.path(), 9, target, sink, stop),
            JobOutcome::Finished);
  const std::vector<std::string> expected = {folder / "9-1003.jpg", folder / "9-1005.jpg",
                                             folder / "9-1006.jpg", folder / "9-1007.jpg"};
  EXPECT_EQ(target.added, expected);
  for (size_t i = 0; i < target.added.size() && i < 4; ++i)
    EXPECT_EQ(readText(target.added[i]),
              std::string(recording.frames[i].begin(), recording.frames[i].end()));
  EXPECT_TRUE(planted.untouched());
  EXPECT_TRUE(services.messages().empty());
}
