// pelorin-gif-cli gif: image files in, one animated GIF out, through the same
// preparation and export job as the GUI's "生成gif动态图".
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_progress.h"
#include "cli/command.h"
#include "cli/image_frames.h"
#include "cli/output_options.h"
#include "common/progress.h"
#include "common/services.h"
#include "common/text.h"
#include "project/frame_list.h"
#include "render/gif_export.h"
#include "render/magick_environment.h"
#include "render/prepare_output.h"

namespace {

constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

struct GifArguments {
  std::string outputPath;
  std::vector<std::string> images;
  OutputOptions options = defaultOutputOptions();
  int transitions = 0;  // --transitions N: in-between frames after every frame
};

int usageError(const std::string& error) {
  std::fprintf(stderr, "pelorin-gif-cli gif: %s\n", error.c_str());
  return ExitUsage;
}

// False with `error` set on an unknown option or a bad value.
bool parseGifArguments(const std::vector<std::string>& args, GifArguments& parsed,
                       std::string& error) {
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      parsed.images.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-o" || arg == "--output") {
      if (i + 1 >= args.size()) {
        error = arg + " needs a file name";
        return false;
      }
      parsed.outputPath = args[++i];
    } else if (parseTransitionsOption(args, i, parsed.transitions, error)) {
      if (!error.empty()) return false;
    } else {
      switch (parseOutputOption(args, i, parsed.options, error)) {
        case OptionParse::Consumed:
          break;
        case OptionParse::Bad:
          return false;
        case OptionParse::NotMine:
          error = "unknown option \"" + arg + "\"";
          return false;
      }
    }
  }
  if (parsed.outputPath.empty()) error = "no output file (-o OUT.gif)";
  else if (parsed.images.empty()) error = "no image files";
  return error.empty();
}

int runGifCommand(const std::vector<std::string>& args) {
  GifArguments parsed;
  Settings settings;
  parsed.options = storedOutputOptions(settings);
  std::string error;
  if (!parseGifArguments(args, parsed, error)) return usageError(error);
  if (parsed.images.size() > static_cast<size_t>(MaxFrames)) {
    showMessage(format(FrameLimitWarning, MaxFrames), titles::Notice, MessageIcon::Warning);
    return ExitUsage;
  }
  // The font table costs a fontconfig scan; only a caption needs it.
  const FontFileTable fonts =
      parsed.options.caption.enabled ? buildFontFileTable() : FontFileTable{};
  if (!checkOutputOptions(parsed.options, parsed.images.size(), fonts, error))
    return usageError(error);

  startMagick();
  // Images are typed by their first bytes; unusable ones are reported and
  // skipped, as when they are added in the main window.
  ImageFrames images;
  CliWorkFolder work;
  if (!buildImageFrames(images, parsed.images, parsed.options, parsed.transitions, work, "gif"))
    return ExitFailed;
  FrameList& frames = images.frames;
  OutputSettings& output = parsed.options.output;
  if (prepareOutput(output, frames) != PrepareResult::Ready) return ExitFailed;

  StderrProgress progress;
  static StopFlag stop{0};
  stopOnSignals(stop);
  const RenderContext context{output, fonts};
  const JobOutcome outcome = runGifExport(frames, context, parsed.outputPath, progress, stop);
  return outcome == JobOutcome::Finished ? 0 : ExitFailed;
}

const std::string& gifUsage() {
  static const std::string usage =
      std::string("  gif -o OUT.gif [options] IMAGE...\n"
                  "                              an animated GIF from the images, in order\n") +
      TransitionsUsage + outputOptionsUsage();
  return usage;
}

const CliCommandRegistration registration{{"gif", gifUsage().c_str(), runGifCommand}};

}  // namespace
