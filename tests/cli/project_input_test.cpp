// pelorin-gif-cli gif and mp4 with a project file as their input: a fresh
// process reads the project a save of this test wrote, with its frames,
// delays and marks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "platform/app_paths.h"
#include "platform/file_helpers.h"
#include "project/project_file.h"
#include "support/image_fixtures.h"
#include "support/media_fixtures.h"
#include "support/recording_services.h"
#include "support/run_program.h"
#include "support/temp_environment.h"

namespace {
// Every test gets its own temporary root, divided into the tool's configuration, the work folder
// and a folder of the user's, so no project or output carries over from one test to the next.
class ProjectInputTest : public ::testing::Test {
protected:
  // Sets the work folder for this process, where savedProject runs; the tool is a separate process
  // and shares none of this memory.
  void SetUp() override {
    startMagickForTests();
    makeFolder(config);
    makeFolder(work);
    makeFolder(user);
    appPaths().workFolder = work;
  }

  // Two imported frames (in the WorkFolder, deleted after the save as the
  // exit would) and a picture of the user's.
  std::string savedProject() {
    // Red, blue and white stand for 0.3, 0.55 and 1.2 seconds, so a swapped frame or a delay given
    // to the wrong picture shows up in the output.
    FrameList frames;
    appendPlainFrames(frames, 1, makeSolidImage(work, "10-00-00-1001.png", 64, 48, "red"), 0.3f);
    appendPlainFrames(frames, 1, makeSolidImage(user, "mine.png", 64, 48, "blue"), 0.55f);
    appendPlainFrames(frames, 1, makeSolidImage(work, "10-00-00-1002.png", 64, 48, "white"), 1.2f);
    const std::string path = user + "/work.pgproj";
    EXPECT_TRUE(saveProject(path, frames, {}, work));
    // Once the two work pictures are gone, an export can succeed only if the project carries their
    // pixels itself. mine.png lies outside the work folder and stays.
    for (const auto& entry : frames)
      if (isWorkFolderFile(entry->sourcePath, work)) ::unlink(entry->sourcePath.c_str());
    return path;
  }

  // The program's own path goes first, as argv[0], and the caller's arguments follow in their
  // order.
  ProgramRun cli(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {PELORIN_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(argv, {root.path(), config, "", {}, false});
  }

  RecordingServices recorder;
  // Must stay above the three paths: members are initialised in the order of declaration, and
  // these paths are built from root.
  TempFolder root;
  std::string config = root / "config";
  std::string work = root / "temp";
  std::string user = root / "user";
};
}  // namespace

TEST_F(ProjectInputTest, GifTakesTheProjectsFramesAndDelays) {
  const std::string project = savedProject();
  const std::string out = user + "/out.gif";
  const ProgramRun run = cli({"gif", "-q", "--size", "64x48", "-o", out, project});
  ASSERT_EQ(run.status, 0) << run.errors;
  // identify prints one line a frame: the delay in hundredths, then red and blue at the centre of
  // the 64x48 picture. Red gives 255 0, blue 0 255 and white 255 255, so two channels are enough
  // to tell them apart.
  const ProgramRun shown =
      runProgram({"identify", "-format", "%T %[fx:int(255*p{32,24}.r)] %[fx:int(255*p{32,24}.b)]\n", out},
                 {root.path(), "", "", {}, false});
  EXPECT_EQ(shown.output, "30 255 0\n55 0 255\n120 255 255\n");
}

TEST_F(ProjectInputTest, Mp4TakesTheProject) {
  const std::string project = savedProject();
  const std::string out = user + "/out.mp4";
  const ProgramRun run = cli({"mp4", "-q", "-o", out, project});
  ASSERT_EQ(run.status, 0) << run.errors;
  const ProgramRun probe = runProgram(
      {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", out},
      {root.path(), "", "", {}, false});
  ASSERT_EQ(probe.status, 0);
  // The three delays add up to 2.05 seconds; anything from 1.95 to 2.15 passes, which leaves room
  // for rounding to whole video frames.
  EXPECT_NEAR(std::stod(probe.output), 0.3 + 0.55 + 1.2, 0.1);
}

TEST_F(ProjectInputTest, ADamagedProjectFailsWithItsMessageAndWritesNothing) {
  const std::string project = savedProject();
  std::string bytes = readText(project);
  // Cuts the end off and leaves the start intact. The project must be longer than 700 bytes,
  // because the subtraction is unsigned.
  bytes.resize(bytes.size() - 700);
  writeBytes(project, bytes);
  const std::string out = user + "/out.gif";
  const ProgramRun run = cli({"gif", "-q", "-o", out, project});
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.errors.find("无法打开工程文件，文件已损坏或不完整"), std::string::npos) << run.errors;
  EXPECT_FALSE(fileExists(out));
}
