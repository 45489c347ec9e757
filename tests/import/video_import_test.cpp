#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <chrono>
#include <thread>

#include "import/video_import.h"
#include "platform/app_paths.h"
#include "support/image_fixtures.h"
#include "support/media_fixtures.h"
#include "support/planted_names.h"
#include "support/recording_services.h"
#include "support/thread_cap.h"

namespace {
// A probed-looking state: 672 x 378, 25 fps, 10 s.
void fillState(VideoImportState& state) {
  state.videoWidth = 672;
  state.videoHeight = 378;
  state.fps = 25;
  state.totalFrames = 250;
  state.durationSec = 10;
  state.durationMs = 10000;
  state.durationUs = 10000000;
}

class RecordingProgress : public ProgressSink {
public:
  void setText(const std::string& text) override { texts.push_back(text); }
  void complete(JobOutcome outcome) override { outcomes.push_back(outcome); }
  bool saw(const std::string& prefix) const {
    for (const auto& t : texts)
      if (t.rfind(prefix, 0) == 0) return true;
    return false;
  }
  std::vector<std::string> texts;
  std::vector<JobOutcome> outcomes;
};

class VideoImportTest : public ::testing::Test {
protected:
  void SetUp() override {
    startMagickForTests();
    appPaths().workFolder = work;
    target.frameCount = [this] { return project.frames.count(); };
    target.addFrame = [this](const std::string& path, float delay) {
      return addImageFile(project.context, -1, path, delay);
    };
  }
  std::string video(const std::string& name, const std::string& ffmpegArguments) {
    std::string path = folder + "/" + name;
    EXPECT_TRUE(runFfmpeg(ffmpegArguments + " '" + path + "'")) << name;
    return path;
  }
  // Probes, sets the span and ratio, checks Start, and runs the worker body.
  VideoImportResult import(const std::string& path, const std::string& start,
                           const std::string& end, int ratioIndex) {
    EXPECT_TRUE(probeVideo(state, path));
    updateImportEstimate(state, start, end, ratioIndex);
    StartCheck check = checkImportStart(state, std::to_string(state.videoWidth),
                                        std::to_string(state.videoHeight), project.frames.count());
    EXPECT_TRUE(check.ok) << check.message;
    prepareImportRun(state, check.width, check.height, ratioIndex);
    state.running = true;
    return runVideoImport(state, target, progress);
  }
  RecordingServices recorder;
  RecordingProgress progress;
  std::string folder = makeTestFolder();
  std::string work = makeTestFolder();
  TestProject project;
  ImportTarget target;
  VideoImportState state;
};

// Grey pictures whose level tells the decoded picture: luma 16 + 20 N in
// studio range, 0 + 23.3 N once in the JPEG's full range.
const char* const CountedGreys =
    "-f lavfi -i \"color=c=black:s=32x24:r=10:d=1,format=yuv444p,geq=lum='16+N*20':cb=128:cr=128\" "
    "-c:v ffv1";
double fullRangeGrey(int lumaStudio) { return (lumaStudio - 16) * 255.0 / 219.0; }
}  // namespace

TEST(VideoEstimate, SpanCountsAndLimit) {
  VideoImportState state;
  fillState(state);
  ImportEstimate both = updateImportEstimate(state, "", "", 0);
  EXPECT_EQ(both.count, 250);
  EXPECT_EQ(state.importLimit, INT_MAX);
  ImportEstimate clamped = updateImportEstimate(state, "2", "99", 4);
  EXPECT_EQ(clamped.count, 200);  // end clamped to 10 s
  EXPECT_EQ(clamped.estimate, 40);
  EXPECT_EQ(state.importLimit, 40);
  EXPECT_EQ(state.startSec, 2);
  EXPECT_EQ(clamped.countText, "视频帧数：200f");
  EXPECT_EQ(clamped.hintText, "1/5表示每5帧提取1张图片，预计导入40张图片。");
  ImportEstimate startOnly = updateImportEstimate(state, "4", "", 2);
  EXPECT_EQ(startOnly.count, 150);
  EXPECT_EQ(startOnly.estimate, 50);
  EXPECT_EQ(state.importLimit, INT_MAX);
  ImportEstimate backwards = updateImportEstimate(state, "8", "3", 0);
  EXPECT_EQ(backwards.count, 0);
  EXPECT_EQ(checkImportStart(state, "100", "56", 0).message, "预计导入的图片数量不能为 0！");
}

TEST(VideoEstimate, ZeroFrameRateGivesNothingToImport) {
  EXPECT_EQ(integerFps(25, 1), 25);
  EXPECT_EQ(integerFps(30000, 1001), 29);
  EXPECT_EQ(integerFps(25, 0), 0);
  EXPECT_EQ(integerFps(0, 0), 0);
  VideoImportState state;
  fillState(state);
  state.fps = 0;
  state.totalFrames = 0;
  ImportEstimate estimate = updateImportEstimate(state, "", "", 0);
  EXPECT_EQ(estimate.countText, "视频帧数：0f");
  EXPECT_EQ(checkImportStart(state, "100", "56", 0).message, "预计导入的图片数量不能为 0！");
}

TEST(VideoEstimate, AspectLockRounding) {
  struct Case {
    int videoWidth, videoHeight, typed, height;
  };
  for (const Case& c : {Case{672, 378, 100, 56}, Case{672, 378, 101, 57}, Case{672, 378, 672, 378},
                        Case{4, 2, 5, 2},  // 2.5 rounds down
                        Case{4, 2, 7, 3}, Case{4, 2, 1, 1},  // 0.5 -> 0 -> never below 1
                        Case{1000, 1, 3, 1}})
    EXPECT_EQ(heightForWidth(c.videoWidth, c.videoHeight, c.typed), c.height)
        << c.videoWidth << "x" << c.videoHeight << " width " << c.typed;
  EXPECT_EQ(widthForHeight(672, 378, 56), 100);  // 99.55
  EXPECT_EQ(widthForHeight(2, 4, 5), 2);
}

TEST(VideoEstimate, StartChecksInOrder) {
  VideoImportState state;
  fillState(state);
  updateImportEstimate(state, "", "", 4);  // 50 frames
  struct Case {
    const char* width;
    const char* height;
    int rows;
    const char* message;
    ImportField focus;
  };
  for (const Case& c : {
           Case{"", "", 0, "请输入视频的宽度", ImportField::Width},
           Case{"100", " ", 0, "请输入视频的高度", ImportField::Height},
           Case{"15", "10", 0, "宽度不能小于 16", ImportField::Width},
           Case{"673", "100", 0, "输入的宽度不能大于视频的宽度：672", ImportField::Width},
           Case{"100", "15", 0, "高度不能小于 16", ImportField::Height},
           Case{"100", "379", 0, "输入的高度不能大于视频的高度：378", ImportField::Height},
           Case{"672", "378", 1851,
                "预计导入的图片数量(50) + 已添加的图片数量(1851) = 1901 张\n\n图片数量不能超过 1900 张！",
                ImportField::None},
       }) {
    StartCheck check = checkImportStart(state, c.width, c.height, c.rows);
    EXPECT_FALSE(check.ok) << c.message;
    EXPECT_EQ(check.message, c.message);
    EXPECT_EQ(check.focus, c.focus) << c.message;
  }
  StartCheck fits = checkImportStart(state, "672", "16", 1850);
  EXPECT_TRUE(fits.ok) << fits.message;
  EXPECT_EQ(fits.width, 672);
  prepareImportRun(state, fits.width, fits.height, 4);
  EXPECT_EQ(state.frameStep, 5);
  EXPECT_EQ(state.frameDelay, static_cast<float>(1.0 / 25 * 5));
}

TEST_F(VideoImportTest, RatioOneThirdTakesPicturesOneFourSeven) {
  std::string path = video("counted.mkv", CountedGreys);
  EXPECT_EQ(import(path, "", "", 2), VideoImportResult::Completed);
  EXPECT_EQ(recorder.messageTexts(), std::vector<std::string>{"图片导入完成！"});
  // No end time: the import runs to the end, past the estimate of 10 / 3.
  ASSERT_EQ(project.frames.count(), 4);
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(meanGrey(project.frames.at(k)->sourcePath), fullRangeGrey(16 + 3 * k * 20), 3) << k;
    EXPECT_FLOAT_EQ(static_cast<float>(project.frames.at(k)->delay), 0.3f);
  }
  // The 4:4:4 source was turned into the encoder's 4:2:0 form at the chosen size.
  EXPECT_EQ(project.frames.at(0)->sourcePath.substr(project.frames.at(0)->sourcePath.size() - 4), ".jpg");
  EXPECT_FALSE(state.source);
  EXPECT_FALSE(state.running);
  EXPECT_EQ(progress.outcomes, std::vector<JobOutcome>{JobOutcome::Finished});
}

TEST_F(VideoImportTest, StartSixtyCountsFramesAndSixtyOneSeeks) {
  // 64 s at 2 fps, every picture a key frame; luma 16 + 4 (N mod 50).
  std::string path = video("long.mp4",
                           "-f lavfi -i \"color=c=black:s=32x24:r=2:d=64,format=yuv420p,"
                           "geq=lum='16+mod(N\\,50)*4':cb=128:cr=128\" -c:v mpeg4 -g 1 -q:v 2");
  EXPECT_EQ(import(path, "60", "", 0), VideoImportResult::Completed);
  // 60 / 64 of 128 pictures: pictures 1..119 are counted off, 120 (N = 119) comes first.
  EXPECT_TRUE(progress.saw("定位帧: 119 / 120"));
  ASSERT_EQ(project.frames.count(), 9);
  EXPECT_NEAR(meanGrey(project.frames.at(0)->sourcePath), fullRangeGrey(16 + 19 * 4), 2.5);

  project.frames.clear();
  progress.texts.clear();
  EXPECT_EQ(import(path, "61", "", 0), VideoImportResult::Completed);
  EXPECT_FALSE(progress.saw("定位帧"));
  ASSERT_GE(project.frames.count(), 1);
  // The seek lands on the key frame at 61 s: N = 122.
  EXPECT_NEAR(meanGrey(project.frames.at(0)->sourcePath), fullRangeGrey(16 + 22 * 4), 2.5);
  EXPECT_EQ(project.frames.count(), 6);

  // With a key frame every 5 s the seek lands on the one at 60 s (N = 120).
  std::string sparse = video("sparse.mp4",
                             "-f lavfi -i \"color=c=black:s=32x24:r=2:d=64,format=yuv420p,"
                             "geq=lum='16+mod(N\\,50)*4':cb=128:cr=128\" -c:v libx264 -g 10 "
                             "-keyint_min 10 -sc_threshold 0 -bf 0 -qp 0");
  project.frames.clear();
  EXPECT_EQ(import(sparse, "61", "", 0), VideoImportResult::Completed);
  ASSERT_EQ(project.frames.count(), 8);
  EXPECT_NEAR(meanGrey(project.frames.at(0)->sourcePath), fullRangeGrey(16 + 20 * 4), 2.5);
}

TEST_F(VideoImportTest, H264VideoGivesEveryPictureWithItsDisplayTime) {
  std::string path = video("clip.mp4",
                           "-f lavfi -i testsrc=size=64x48:rate=25:duration=2 -c:v libx264 -pix_fmt yuv420p");
  ASSERT_TRUE(probeVideo(state, path));
  EXPECT_EQ(state.infoLine, "尺寸: 64 x 48, 时长: 00:00:02(2秒), 25fps, h264");
  EXPECT_EQ(videoImportTitle(state), "导入视频 - clip.mp4");
  EXPECT_EQ(state.totalFrames, 50);
  EXPECT_EQ(state.estimate, 10);  // the dialog opens at 1/5
  EXPECT_EQ(import(path, "", "", 0), VideoImportResult::Completed);
  // The decoder's delayed pictures at the end of the file are not lost.
  ASSERT_EQ(project.frames.count(), 50);
  for (const auto& entry : project.frames) EXPECT_FLOAT_EQ(static_cast<float>(entry->delay), 0.04f);
  std::set<std::string> names;
  for (const auto& entry : project.frames) names.insert(entry->sourcePath);
  EXPECT_EQ(names.size(), 50u);

  project.frames.clear();
  EXPECT_EQ(import(path, "", "1", 4), VideoImportResult::Completed);
  EXPECT_EQ(project.frames.count(), 5);  // end 1 s: 25 frames, every 5th, limit 5
  for (const auto& entry : project.frames) EXPECT_FLOAT_EQ(static_cast<float>(entry->delay), 0.2f);
  EXPECT_TRUE(progress.saw("导入图片: 5 / 5"));
}

TEST_F(VideoImportTest, StopAndFrameLimitKeepWhatWasAdded) {
  std::string path = video("counted.mkv", CountedGreys);
  recorder.answer = ResultYes;
  target.addFrame = [this](const std::string& file, float delay) {
    int added = addImageFile(project.context, -1, file, delay);
    if (project.frames.count() == 2) confirmStopImport(state);  // the user says Yes
    return added;
  };
  EXPECT_EQ(import(path, "", "", 0), VideoImportResult::Stopped);
  EXPECT_EQ(project.frames.count(), 2);
  ASSERT_EQ(recorder.messageTexts().size(), 2u);
  EXPECT_EQ(recorder.messages()[0].buttons, MessageButtons::YesNo);
  EXPECT_EQ(recorder.messageTexts()[1], "图片导入已停止！");
  // Pictures written ahead of the stop are not left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(work), {}), 2);

  RecordingServices limitRecorder;
  target.frameCount = [] { return 1900; };
  target.addFrame = [](const std::string&, float) { return 1; };
  EXPECT_TRUE(probeVideo(state, path));
  updateImportEstimate(state, "", "", 0);
  prepareImportRun(state, 32, 24, 0);
  EXPECT_EQ(runVideoImport(state, target, progress), VideoImportResult::Stopped);
  EXPECT_EQ(limitRecorder.messageTexts(),
            (std::vector<std::string>{"最多可以添加 1900 张图片", "图片导入已停止！"}));
}

// Files are written and thumbnailed on worker threads while decoding goes on;
// the list gets them in the order of the video, with thumbnails made from the
// pictures in memory that show what the files hold, as on one thread.
TEST_F(VideoImportTest, FramesReachTheListInOrderOnAnyThreadCount) {
  std::string path = video("counted.mkv", CountedGreys);
  for (int threads : {1, 6}) {
    ThreadCap cap(threads);
    project.frames.clear();
    project.thumbnails.clear();
    EXPECT_EQ(import(path, "", "", 0), VideoImportResult::Completed) << threads;
    ASSERT_EQ(project.frames.count(), 10) << threads;
    ASSERT_EQ(project.thumbnails.images.size(), 10u) << threads;
    for (int k = 0; k < 10; ++k) {
      const double grey = fullRangeGrey(16 + k * 20);
      EXPECT_NEAR(meanGrey(project.frames.at(k)->sourcePath), grey, 3) << threads << ": " << k;
      const Thumbnail& thumbnail = project.thumbnails.images[static_cast<size_t>(k)];
      ASSERT_EQ(thumbnail.width, ThumbnailSize);
      // The middle of the picture, inside the white box and the border.
      const size_t middle = (static_cast<size_t>(ThumbnailSize / 2) * ThumbnailSize + ThumbnailSize / 2) * 4;
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(thumbnail.rgba[middle + c], grey, 4) << threads << ": " << k << " channel " << c;
    }
  }
  // Nothing is left over in the frame folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(work), {}), 20);
}

TEST_F(VideoImportTest, CloseDuringTheRunLeavesTheDecoderToTheWorker) {
  std::string path = video("counted.mkv", CountedGreys);
  ASSERT_TRUE(probeVideo(state, path));
  updateImportEstimate(state, "", "", 0);
  prepareImportRun(state, 16, 16, 0);
  bool sourceKept = false;
  target.addFrame = [&](const std::string& file, float delay) {
    closeVideoImport(state);  // a close request arrives while the worker runs
    sourceKept = state.source != nullptr;
    return addImageFile(project.context, -1, file, delay);
  };
  std::thread worker = startVideoImport(state, target, progress);
  worker.join();
  EXPECT_TRUE(sourceKept);
  EXPECT_FALSE(state.source);
  EXPECT_FALSE(state.running);
  EXPECT_EQ(project.frames.count(), 10);
}

TEST_F(VideoImportTest, BadFilesGetTheirMessageAndNeverHang) {
  std::string empty = folder + "/empty.mp4";
  writeBytes(empty, "");
  std::string text = folder + "/text.mp4";
  writeBytes(text, "this is not a video file at all\n");
  std::string whole = video("whole.mp4",
                            "-f lavfi -i testsrc=size=64x48:rate=25:duration=2 -c:v libx264 -pix_fmt yuv420p");
  std::string bytes;
  {
    std::ifstream in(whole, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::string cut = folder + "/cut.mp4";
  writeBytes(cut, bytes.substr(0, bytes.size() / 2));  // the index sits at the end
  std::string pipe = folder + "/pipe.mp4";  // would block an open for reading
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (const std::string& path : {empty, text, cut, folder + "/missing.mp4", pipe}) {
    VideoImportState fresh;
    EXPECT_FALSE(probeVideo(fresh, path)) << path;
    EXPECT_TRUE(fresh.probeFailed);
    EXPECT_FALSE(fresh.source);
  }
  for (const MessageRequest& m : recorder.messages()) {
    EXPECT_EQ(m.title, "错误");
    EXPECT_NE(m.text.find("请检查视频文件是否能正常播放。"), std::string::npos) << m.text;
  }
  EXPECT_EQ(recorder.messages().size(), 5u);

  // Index first, data cut short: the probe works and the import takes what is there.
  std::string faststart = video("front.mp4",
                                "-f lavfi -i testsrc=size=64x48:rate=25:duration=2 -c:v libx264 "
                                "-pix_fmt yuv420p -movflags +faststart");
  {
    std::ifstream in(faststart, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::string frontCut = folder + "/front-cut.mp4";
  writeBytes(frontCut, bytes.substr(0, bytes.size() * 2 / 3));
  VideoImportResult result = import(frontCut, "", "", 0);
  EXPECT_NE(result, VideoImportResult::Failed);
  EXPECT_GT(project.frames.count(), 0);
  EXPECT_LT(project.frames.count(), 50);
}

TEST_F(VideoImportTest, StreamWithoutDurationIsRefusedClearly) {
  std::string raw = video("raw.h264", "-f lavfi -i testsrc=size=64x48:rate=25:duration=1 -c:v libx264 -f h264");
  EXPECT_FALSE(probeVideo(state, raw));
  EXPECT_EQ(recorder.messageTexts(),
            std::vector<std::string>{"无法读取视频的时长\n\n请检查视频文件是否能正常播放。"});
}

TEST_F(VideoImportTest, UnwritableFrameFileFailsTheImportAndKeepsEarlierFrames) {
  std::string path = video("counted.mkv", CountedGreys);
  ASSERT_TRUE(probeVideo(state, path));
  updateImportEstimate(state, "", "", 0);
  prepareImportRun(state, 32, 24, 0);
  target.addFrame = [this](const std::string& file, float delay) {
    int added = addImageFile(project.context, -1, file, delay);
    appPaths().workFolder = work + "/gone";  // the next file cannot be written
    return added;
  };
  // One thread: on more, the next file is already written when the first is added.
  ThreadCap oneThread(1);
  state.running = true;
  EXPECT_EQ(runVideoImport(state, target, progress), VideoImportResult::Failed);
  EXPECT_EQ(recorder.messageTexts(),
            (std::vector<std::string>{"error: avio_open()", "图片导入过程中发生错误，任务已停止！"}));
  EXPECT_EQ(project.frames.count(), 1);
  EXPECT_FALSE(state.source);
  EXPECT_FALSE(state.running);
}

// Links and FIFOs planted under the next frame names neither receive a
// picture nor hold the worker: every picture arrives, in order, and the run
// ends "完成" only because it did.
TEST_F(VideoImportTest, PlantedFrameNamesArePassedOver) {
  std::string path = video("counted.mkv", CountedGreys);
  HangGuard guard;
  PlantedNames planted = plantNames(nextFrameFileNames(work, "jpg", 8), folder + "/outside");
  EXPECT_EQ(import(path, "", "", 2), VideoImportResult::Completed);
  EXPECT_EQ(recorder.messageTexts(), std::vector<std::string>{"图片导入完成！"});
  ASSERT_EQ(project.frames.count(), 4);
  for (int k = 0; k < 4; ++k) {
    const std::string& file = project.frames.at(k)->sourcePath;
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file))) << file;
    EXPECT_NEAR(meanGrey(file), fullRangeGrey(16 + 3 * k * 20), 3) << k;
  }
  EXPECT_TRUE(planted.untouched());
}

// While the stop question is open the worker adds nothing and shows no
// closing message; the answer decides how the import goes on.
TEST_F(VideoImportTest, TheWorkerWaitsForTheStopQuestionsAnswer) {
  std::string path = video("counted.mkv", CountedGreys);
  struct Case {
    bool stop;
    int frames;
    VideoImportResult result;
  };
  for (const Case& c : {Case{false, 10, VideoImportResult::Completed},
                        Case{true, 0, VideoImportResult::Stopped}}) {
    project.frames.clear();
    project.thumbnails.clear();
    ASSERT_TRUE(probeVideo(state, path));
    updateImportEstimate(state, "", "", 0);
    prepareImportRun(state, 32, 24, 0);
    state.stopQuestionOpen = true;  // asked the moment the import starts
    const size_t messagesBefore = recorder.messageTexts().size();
    std::thread worker = startVideoImport(state, target, progress);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(project.frames.count(), 0) << c.stop;
    EXPECT_EQ(recorder.messageTexts().size(), messagesBefore) << c.stop;
    EXPECT_TRUE(state.running) << c.stop;
    if (c.stop) state.stopRequested = 1;
    state.stopQuestionOpen = false;
    worker.join();
    EXPECT_EQ(project.frames.count(), c.frames) << c.stop;
    EXPECT_EQ(recorder.messageTexts().back(),
              c.stop ? "图片导入已停止！" : "图片导入完成！");
    EXPECT_FALSE(state.running);
  }
}

// A run in which the list refused every frame is no success: it never says
// "完成".
TEST_F(VideoImportTest, ARunWhoseEveryFrameWasRefusedIsAFailure) {
  std::string path = video("counted.mkv", CountedGreys);
  target.addFrame = [](const std::string&, float) { return 0; };
  EXPECT_EQ(import(path, "", "", 0), VideoImportResult::Failed);
  EXPECT_EQ(recorder.messageTexts(),
            std::vector<std::string>{"图片导入过程中发生错误，任务已停止！"});
  EXPECT_EQ(project.frames.count(), 0);
}
