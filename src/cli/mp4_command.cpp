// pelorin-gif-cli mp4: image files in, one H.264 MP4 out, through the same
// preparation and MP4 export job as the GUI's MP4 command.
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "app/settings.h"
#include "cli/cli_progress.h"
#include "cli/command.h"
#include "cli/image_frames.h"
#include "cli/output_options.h"
#include "common/progress.h"
#include "common/services.h"
#include "common/text.h"
#include "project/frame_list.h"
#include "render/magick_environment.h"
#include "render/prepare_output.h"
#include "render/output_settings.h"
#include "video/mp4_encode.h"
#include "video/mp4_frame_source.h"
#include "video/mp4_settings.h"

namespace {

constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;
constexpr int Unset = -1;

struct Mp4Arguments {
  std::string outputPath;
  std::vector<std::string> images;
  OutputOptions options = defaultOutputOptions();
  int transitions = 0;  // --transitions N: in-between frames after every frame
  int quality = Unset;  // Unset: the mp4_save_quality setting
  int profile = Unset;  // Unset: the h264_profile setting
};

int usageError(const std::string& error) {
  std::fprintf(stderr, "pelorin-gif-cli mp4: %s\n", error.c_str());
  return ExitUsage;
}

// "--name" of "--name=value" or "--name".
std::string optionName(const std::string& arg) { return arg.substr(0, arg.find('=')); }

// The value of "--name=value" or of the next argument.
bool optionValue(const std::vector<std::string>& args, size_t& i, std::string& value,
                 std::string& error) {
  size_t equals = args[i].find('=');
  if (equals != std::string::npos) {
    value = args[i].substr(equals + 1);
    return true;
  }
  if (i + 1 >= args.size()) {
    error = args[i] + " needs a value";
    return false;
  }
  value = args[++i];
  return true;
}

bool parseQuality(const std::string& value, int& quality) {
  if (value.size() != 1 || value[0] < '1' || value[0] > '4') return false;
  quality = value[0] - '0';
  return true;
}

// The h264_profile numbers: 0 baseline, 1 main, 2 high; any letter case.
bool parseProfile(const std::string& value, int& profile) {
  std::string lower = value;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const char* const names[] = {"baseline", "main", "high"};
  for (int i = 0; i < 3; ++i)
    if (lower == names[i]) {
      profile = i;
      return true;
    }
  return false;
}

// The GIF-only options have no meaning in a video.
bool isGifOnlyOption(const std::string& name) { return name == "--loop" || name == "--uniformity"; }

bool parseMp4Option(const std::vector<std::string>& args, size_t& i, Mp4Arguments& parsed,
                    std::string& error) {
  const std::string name = optionName(args[i]);
  if (parseTransitionsOption(args, i, parsed.transitions, error)) return error.empty();
  if (name == "--quality" || name == "--profile") {
    std::string value;
    if (!optionValue(args, i, value, error)) return false;
    bool good = name == "--quality" ? parseQuality(value, parsed.quality)
                                    : parseProfile(value, parsed.profile);
    if (!good) error = name + ": bad value \"" + value + "\"";
    return good;
  }
  if (isGifOnlyOption(name)) {
    error = name + " applies to GIF output only";
    return false;
  }
  switch (parseOutputOption(args, i, parsed.options, error)) {
    case OptionParse::Consumed:
      return true;
    case OptionParse::Bad:
      return false;
    case OptionParse::NotMine:
      error = "unknown option \"" + args[i] + "\"";
      return false;
  }
  return false;
}

// False with `error` set on an unknown option or a bad value.
bool parseMp4Arguments(const std::vector<std::string>& args, Mp4Arguments& parsed,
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
    } else if (!parseMp4Option(args, i, parsed, error)) {
      return false;
    }
  }
  if (parsed.outputPath.empty()) error = "no output file (-o OUT.mp4)";
  else if (parsed.images.empty()) error = "no image files";
  return error.empty();
}

// Options not given on the command line come from the settings store, as the
// GUI's MP4 command would use them.
void applyStoredDefaults(Mp4Arguments& parsed, const Settings& settings) {
  if (parsed.quality == Unset) parsed.quality = settings.mp4SaveQuality;
  if (parsed.profile == Unset) parsed.profile = settings.h264Profile;
}

int runMp4Command(const std::vector<std::string>& args) {
  Mp4Arguments parsed;
  Settings settings;
  parsed.options = storedOutputOptions(settings);
  std::string error;
  if (!parseMp4Arguments(args, parsed, error)) return usageError(error);
  if (parsed.images.size() > static_cast<size_t>(MaxFrames)) {
    showMessage(format(FrameLimitWarning, MaxFrames), titles::Notice, MessageIcon::Warning);
    return ExitUsage;
  }
  const FontFileTable fonts =
      parsed.options.caption.enabled ? buildFontFileTable() : FontFileTable{};
  if (!checkOutputOptions(parsed.options, parsed.images.size(), fonts, error))
    return usageError(error);
  applyStoredDefaults(parsed, settings);

  startMagick();
  av_log_set_level(AV_LOG_QUIET);
  // Images are typed by their first bytes; unusable ones are reported and
  // skipped, as when they are added in the main window.
  ImageFrames images;
  CliWorkFolder work;
  if (!buildImageFrames(images, parsed.images, parsed.options, parsed.transitions, work, "mp4"))
    return ExitFailed;
  FrameList& frames = images.frames;
  OutputSettings& output = parsed.options.output;
  if (prepareOutput(output, frames) != PrepareResult::Ready) return ExitFailed;

  const RenderContext context{output, fonts};
  FrameListSource source(frames, context);
  StderrProgress progress;
  static StopFlag stop{0};
  stopOnSignals(stop);
  Mp4EncodeRequest request;
  request.frames = &source;
  request.width = output.width;
  request.height = output.height;
  request.quality = parsed.quality;
  request.profile = parsed.profile;
  request.outputPath = withMp4Extension(parsed.outputPath);
  request.stop = &stop;
  request.progress = &progress;
  const Mp4EncodeResult result = runMp4Encode(request);
  return result.outcome == JobOutcome::Finished ? 0 : ExitFailed;
}

const std::string& mp4Usage() {
  static const std::string usage =
      std::string("  mp4 -o OUT.mp4 [options] IMAGE...\n"
                  "                              an H.264 video from the images, in order;\n"
                  "                              \".mp4\" is appended unless OUT ends in it\n"
                  "    --quality 1..4            1 highest, 4 lowest (default: the\n"
                  "                              mp4_save_quality setting, 2)\n"
                  "    --profile baseline|main|high\n"
                  "                              H.264 profile (default: the h264_profile\n"
                  "                              setting, high)\n"
                  "    (the options below as for gif; --loop and --uniformity do not apply)\n") +
      TransitionsUsage + outputOptionsUsage();
  return usage;
}

const CliCommandRegistration registration{{"mp4", mp4Usage().c_str(), runMp4Command}};

}  // namespace
