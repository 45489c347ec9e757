// The common road of the commands that turn image files into one output
// (gif, mp4): the same command line, the same checks and the same frame list
// as the main window would build before its export.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/settings.h"
#include "cli/image_frames.h"
#include "cli/output_options.h"
#include "render/font_table.h"

inline constexpr int ExitFailed = 1;
inline constexpr int ExitUsage = 2;

struct ImageCommand {
  explicit ImageCommand(const char* commandName) : name(commandName) {}

  const char* name;  // "gif" or "mp4", for messages
  std::string outputPath;
  std::vector<std::string> images;
  Settings settings;     // loaded as at start-up
  OutputOptions options;  // the stored defaults, then the command line
  int transitions = 0;   // --transitions N: in-between frames after every frame
  FontFileTable fonts;   // only filled when a caption is asked for
  ImageFrames frames;
  CliWorkFolder work;
};

// Reads a command-specific option at args[i] (moving i past its value).
using ExtraOptionParser =
    std::function<OptionParse(const std::vector<std::string>& args, size_t& i, std::string& error)>;

// Reads the command line: -o FILE, image names (all after "--"),
// --transitions, the output options, and whatever `extra` knows. Loads the
// settings first so that options not given keep the stored defaults.
// False with `error` set.
bool parseImageCommand(ImageCommand& command, const std::vector<std::string>& args,
                       const ExtraOptionParser& extra, std::string& error);

// Everything between the command line and the export job: the frame limit,
// the option checks, the frames (typed by their first bytes, unusable ones
// reported and skipped, transitions), and the output preparation. Returns 0
// when the job can run, else the exit status after the message.
int prepareImageCommand(ImageCommand& command);

// Prints "pelorin-gif-cli NAME: error" and gives the usage status.
int usageError(const ImageCommand& command, const std::string& error);
