// The common road of the commands that turn image files into one output
// (gif, mp4): the same command line, the same checks and the same frame list
// as the main window would build before its export, the same progress and
// the same exit statuses.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/settings.h"
#include "cli/cli_progress.h"
#include "cli/cli_run.h"
#include "cli/image_frames.h"
#include "cli/output_options.h"
#include "common/translation.h"
#include "render/font_table.h"

struct ImageCommand {
  explicit ImageCommand(const char* commandName) : name(commandName) {}

  const char* name;  // "gif" or "mp4", for messages
  std::string outputPath;  // as given
  std::string targetPath;  // the file that will be written (mp4 may add ".mp4")
  std::vector<std::string> images;
  Settings settings;     // loaded as at start-up
  OutputOptions options;  // the stored defaults, then the command line
  int transitions = 0;   // --transitions N: in-between frames after every frame
  bool skipBad = false;  // --skip-bad: go on without the images that cannot be used
  bool quiet = false;    // -q, --quiet: errors only
  FontFileTable fonts;   // only filled when a caption is asked for
  ImageFrames frames;
  std::unique_ptr<CliProgress> progress;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

// Reads a command-specific option at args[i] (moving i past its value).
using ExtraOptionParser =
    std::function<OptionParse(const std::vector<std::string>& args, size_t& i, std::string& error)>;

// Reads the command line: -o FILE, image names (all after "--"),
// --transitions, --skip-bad, --quiet, the output options, and whatever
// `extra` knows. Loads the settings first so that options not given keep
// the stored defaults. False with `error` set.
bool parseImageCommand(ImageCommand& command, const std::vector<std::string>& args,
                       const ExtraOptionParser& extra, std::string& error);

// Everything between the command line and the export job: the frame limit,
// the option checks, whether the target can be created at all, the frames
// (typed by their first bytes, transitions) and the output preparation.
// An image that cannot be used fails the command unless --skip-bad was
// given. Returns 0 when the job can run, else the exit status after the
// message.
int prepareImageCommand(ImageCommand& command);

// Ends a command after its job: the exit status for the outcome (128 + the
// signal when one stopped it) and, when it finished, the one-line summary.
int finishImageCommand(ImageCommand& command, bool finished, int frameCount);

// Prints "pelorin-gif-cli NAME: error" and gives the usage status.
int usageError(const ImageCommand& command, const std::string& error);

// The sink a job reports to: the command's progress, with the messages of
// the frame being loaded naming its file.
class FrameProgress : public ProgressSink {
public:
  FrameProgress(CliProgress& progress, const FrameList& frames)
      : progress_(progress), frames_(frames) {}
  void setText(const std::string& text) override;
  void complete(JobOutcome outcome) override;

private:
  CliProgress& progress_;
  const FrameList& frames_;
};

// The usage lines of --skip-bad and --quiet.
inline const char* const RunOptionsUsage = N_(
    "  --skip-bad                go on without images that cannot be used\n"
    "                            (default: such an image fails the command)\n"
    "  -q, --quiet               print errors only (default: progress and a\n"
    "                            summary on standard error)\n");
// The last line of the usage of the commands that take images.
inline const char* const ImagesAfterDashesUsage =
    N_("  --                        every later argument is an image\n");
