/*
 * Runs the preview command from startPreview to the end of its threads and checks what the user
 * would notice: the order of calls on the main window, the progress lines, the messages and the
 * pictures played. The fixture's PreviewJob ties the settings, frames and fonts to a recording
 * host and a threaded screen. Preparation renders the frames and then has the host show the window
 * while playback feeds the screen; a stop, an unreadable frame or a refused setting ends it
 * earlier. The final test calls renderPreviewFrames directly, without a job.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "common/text.h"
#include "image/wand.h"
#include "preview/preview_preparation.h"
#include "preview/test_screen.h"
#include "support/image_fixtures.h"
#include "support/recording_services.h"

namespace {

// Presses Esc when the progress line first shows, as a user would.
class EscapeAtProgress : public RecordingServices {
public:
  void setStatusPart(int part, const std::string& text) override {
    // Recorded before the stop is requested, so the line that triggers Esc still appears among the
    // progress texts.
    RecordingServices::setStatusPart(part, text);
    // rfind with position 0 tests only for a prefix.
    if (pressEscape && text.rfind("生成预览数据", 0) == 0) requestPreviewStop();
  }
  std::atomic<bool> pressEscape{false};
};

// The main window's side: records each call; its preview window shows until
// playback has put every frame on screen, then is closed.
class RecordingHost : public PreviewHost {
public:
  RecordingHost(ThreadedScreen& screen, const FrameList& frames) : screen_(screen), frames_(frames) {}
  void setMainWindowEnabled(bool enabled) override { note(enabled ? "main on" : "main off"); }
  void setPreviewCommandEnabled(bool enabled) override {
    note(enabled ? "command on" : "command off");
  }
  // Notes the same text as setPreviewCommandEnabled(true), so the call list does not tell the two
  // apart; an empty frame list notes nothing.
  void enablePreviewCommandIfFrames() override {
    if (!frames_.empty()) note("command on");
  }
  void setWaitCursor(bool wait) override { note(wait ? "wait cursor" : "arrow cursor"); }
  void refreshSelectionSummary() override { note("selection summary"); }
  // Blocks its caller until there are as many pictures as frames, which is why "main on" can only
  // follow a finished round.
  void showPreviewWindow() override {
    note("window");
    screen_.show();
    screen_.waitForPictures(static_cast<size_t>(frames_.count()));
    screen_.close();
  }
  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

private:
  void note(const std::string& call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
  }
  ThreadedScreen& screen_;
  const FrameList& frames_;
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

class PreviewPreparationTest : public ::testing::Test {
protected:
  void SetUp() override {
    startMagickForTests();
    folder = makeTestFolder();
    output.width = 80;
    output.height = 60;
  }
  void addFrames(int count, float delay = 0.1f) {
    for (int i = 0; i < count; ++i) {
      // Named by the list's count rather than by i, so a second call adds new files instead of
      // overwriting the first ones.
      const std::string file = format("%s/frame%d.jpg", folder.c_str(), frames.count());
      // Each frame gets its own gradient so that pictures can be told apart: i = 1 gives 20, hex
      // 14, so #142040 to #2014c0. Two hex digits suffice up to i = 12 (240). A failed assertion
      // leaves only this helper, not the test that called it.
      ASSERT_TRUE(runConvert(format("-size 80x60 gradient:#%02x2040-#20%02xc0 %s", i * 20, i * 20,
                                    file.c_str())));
      frames.append(makeFrameEntry(file, delay));
    }
  }
  // Runs the command to its end, as the main window would.
  void runPreview() {
    startPreview(job);
    // Joined first, because preparation is what starts playback; only afterwards is it settled
    // whether there is a playback thread to join.
    job.preparation.join();
    if (job.playback.joinable()) job.playback.join();
  }
  // Keeps the texts of status part 1, cut before " …"; a text without that mark stays whole, since
  // substr accepts npos as its length.
  std::vector<std::string> progressTexts() const {
    std::vector<std::string> texts;
    for (const auto& [part, text] : recorder.statusParts())
      if (part == 1) texts.push_back(text.substr(0, text.find(" …")));
    return texts;
  }

  EscapeAtProgress recorder;
  std::string folder;
  OutputSettings output;
  FrameList frames;
  FontFileTable fonts;
  ThreadedScreen screen;
  // Declared after screen and frames, and job after all it refers to: members are built in this
  // order and destroyed in reverse. The job sees frames and settings that a test changes later.
  RecordingHost host{screen, frames};
  PreviewJob job{output, frames, fonts, host, screen};
};

}  // namespace

// The width is the number of digits in the total, so the line keeps its length while counting; 9
// to 10 and 99 to 100 are the steps.
TEST(PreviewProgressFormatTest, PadsTheCountToTheTotalsWidth) {
  EXPECT_STREQ(previewProgressFormat(1), "生成预览数据: %d / %d");
  EXPECT_STREQ(previewProgressFormat(9), "生成预览数据: %d / %d");
  EXPECT_STREQ(previewProgressFormat(10), "生成预览数据: %2d / %d");
  EXPECT_STREQ(previewProgressFormat(99), "生成预览数据: %2d / %d");
  EXPECT_STREQ(previewProgressFormat(100), "生成预览数据: %3d / %d");
}

TEST_F(PreviewPreparationTest, RendersEveryFrameShowsTheWindowAndPlaysThem) {
  addFrames(3);
  frames.at(1)->delay = 0.2f;
  runPreview();
  // There is no "command on" here: playback reports its end to the screen, not to this host.
  EXPECT_EQ(host.calls(),
            (std::vector<std::string>{"main off", "command off", "wait cursor", "selection summary",
                                      "arrow cursor", "window", "main on"}));
  EXPECT_EQ(progressTexts(), (std::vector<std::string>{"生成预览数据: 1 / 3", "生成预览数据: 2 / 3",
                                                       "生成预览数据: 3 / 3"}));
  // Playback showed the three frames as JPEGs at the output size, then ended.
  const std::vector<std::string> pictures = screen.pictures();
  ASSERT_EQ(pictures.size(), 3u);
  for (const std::string& picture : pictures) {
    WandPtr wand = newWand();
    ASSERT_TRUE(MagickReadImageBlob(wand.get(), picture.data(), picture.size()));
    EXPECT_EQ(imageFormat(wand.get()), "JPEG");
    EXPECT_EQ(MagickGetImageWidth(wand.get()), 80u);
    EXPECT_EQ(MagickGetImageHeight(wand.get()), 60u);
  }
  // Neighbouring frames must not come out as the same picture.
  EXPECT_NE(pictures[0], pictures[1]);
  EXPECT_TRUE(screen.ended());
  EXPECT_EQ(previewState().previewGenerating.load(), 0);
  EXPECT_TRUE(recorder.messages().empty());
}

TEST_F(PreviewPreparationTest, ProgressOfTwelveFramesPadsToTwoPlaces) {
  addFrames(12);
  runPreview();
  const std::vector<std::string> texts = progressTexts();
  ASSERT_EQ(texts.size(), 12u);
  // Two spaces: one from the format and one that pads the 1 to two places.
  EXPECT_EQ(texts.front(), "生成预览数据:  1 / 12");
  EXPECT_EQ(texts.back(), "生成预览数据: 12 / 12");
}

TEST_F(PreviewPreparationTest, EscapeStopsThePreparationWithoutAWindow) {
  addFrames(4);
  recorder.pressEscape = true;
  runPreview();
  // The stop takes the place of the window: the cursor is restored, then the command and the main
  // window are enabled again.
  EXPECT_EQ(host.calls(),
            (std::vector<std::string>{"main off", "command off", "wait cursor", "selection summary",
                                      "arrow cursor", "command on", "main on"}));
  EXPECT_EQ(progressTexts(), (std::vector<std::string>{"生成预览数据: 1 / 4"}));
  EXPECT_TRUE(screen.pictures().empty());
  EXPECT_FALSE(job.playback.joinable());
  EXPECT_EQ(previewState().previewGenerating.load(), 0);
}

TEST_F(PreviewPreparationTest, EscapeOutsideThePreparationRequestsNothing) {
  // This state does not belong to the fixture and can carry over from another test, so it is
  // cleared before the request is tried.
  previewState().previewStopRequested = 0;
  EXPECT_FALSE(requestPreviewStop());
  EXPECT_EQ(previewState().previewStopRequested.load(), 0);
}

TEST_F(PreviewPreparationTest, AFrameThatCannotBeReadStopsThePreparation) {
  addFrames(1);
  const std::string broken = folder + "/broken.jpg";
  // Starts like a JPEG but holds no image, so the file exists and fails only when read. The good
  // frame before it puts the failure in the middle of the run.
  writeBytes(broken, "\xFF\xD8\xFF not really a picture");
  frames.append(makeFrameEntry(broken, 0.1));
  runPreview();
  EXPECT_EQ(recorder.messages().size(), 1u);
  const std::vector<std::string> calls = host.calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "window"), 0);
  EXPECT_EQ(calls.back(), "main on");
  EXPECT_EQ(calls[calls.size() - 2], "command on");
}

TEST_F(PreviewPreparationTest, ARefusedPreparationOnlyEnablesTheMainWindowAgain) {
  addFrames(2);
  output.logoEnabled = true;
  output.logoPath = folder + "/absent.png";
  runPreview();
  // The missing logo is noticed before the command is disabled or the wait cursor set, so there is
  // nothing else to undo.
  EXPECT_EQ(host.calls(), (std::vector<std::string>{"main off", "main on"}));
  ASSERT_EQ(recorder.messageTexts().size(), 1u);
  EXPECT_EQ(recorder.messageTexts()[0], "选择的图标文件不存在，请重新选择");
  EXPECT_TRUE(progressTexts().empty());
}

TEST_F(PreviewPreparationTest, UniformityDithersEveryFrame) {
  addFrames(1);
  PreviewData plain, dithered;
  StopFlag stop{0};
  // Rendered before uniformityIndex is set, to have the same frame without dithering for
  // comparison. The stop flag stays 0, so neither run is cut short.
  ASSERT_TRUE(renderPreviewFrames(frames, output, fonts, stop, plain));
  output.uniformityIndex = 10;  // " 10%": 6 levels a channel
  ASSERT_TRUE(renderPreviewFrames(frames, output, fonts, stop, dithered));
  ASSERT_EQ(plain.count(), 1);
  ASSERT_EQ(dithered.count(), 1);
  // Built with an explicit size, because image bytes may contain zeros that would end a C string.
  const std::string a(reinterpret_cast<const char*>(plain.frames[0].image.get()), plain.frames[0].size);
  const std::string b(reinterpret_cast<const char*>(dithered.frames[0].image.get()),
                      dithered.frames[0].size);
  EXPECT_NE(a, b);
  EXPECT_FLOAT_EQ(dithered.frames[0].delay, 0.1f);
}
