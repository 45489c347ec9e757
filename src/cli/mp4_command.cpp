// pelorin-gif-cli mp4: image files in, one H.264 MP4 out, through the same
// preparation and MP4 export job as the GUI's MP4 command.
#include <cctype>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "app/settings.h"
#include "cli/command.h"
#include "cli/image_command.h"
#include "common/progress.h"
#include "common/text.h"
#include "common/translation.h"
#include "project/frame_list.h"
#include "render/output_settings.h"
#include "render/render_frame.h"
#include "video/mp4_encode.h"
#include "video/mp4_frame_source.h"
#include "video/mp4_settings.h"

namespace {

// Lies outside both value ranges, 1 to 4 for quality and 0 to 2 for profile, so it can't be
// mistaken for a choice.
constexpr int Unset = -1;

struct Mp4Choices {
  int quality = Unset;  // Unset: the mp4_save_quality setting
  int profile = Unset;  // Unset: the h264_profile setting
};

// "--name" of "--name=value" or "--name".
std::string optionName(const std::string& arg) { return arg.substr(0, arg.find('=')); }

// The value of "--name=value" or of the next argument.
bool optionValue(const std::vector<std::string>& args, size_t& i, std::string& value,
                 std::string& error) {
  // The first "=" splits, so the value may contain more of them. "--quality=" gives an empty value
  // and still counts as given; the value parser then refuses it.
  size_t equals = args[i].find('=');
  if (equals != std::string::npos) {
    value = args[i].substr(equals + 1);
    return true;
  }
  if (i + 1 >= args.size()) {
    error = format(tx("%s needs a value"), args[i].c_str());
    return false;
  }
  // Leaves i on the value, the last argument used. The value is taken whatever it looks like, even
  // when it starts with "--".
  value = args[++i];
  return true;
}

// Takes exactly one character from 1 to 4, so "10", "+2" and "" fail. On failure quality keeps
// what it had.
bool parseQuality(const std::string& value, int& quality) {
  if (value.size() != 1 || value[0] < '1' || value[0] > '4') return false;
  quality = value[0] - '0';
  return true;
}

// The h264_profile numbers: 0 baseline, 1 main, 2 high; any letter case.
bool parseProfile(const std::string& value, int& profile) {
  std::string lower = value;
  // The cast to unsigned char matters: tolower is undefined for the negative values a plain char
  // can have in UTF-8 text.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const char* const names[] = {"baseline", "main", "high"};
  // The position in names is the stored number, so the order must stay: "High" becomes "high" and
  // gives 2.
  for (int i = 0; i < 3; ++i)
    if (lower == names[i]) {
      profile = i;
      return true;
    }
  return false;
}

// The GIF-only options have no meaning in a video.
bool isGifOnlyOption(const std::string& name) { return name == "--loop" || name == "--uniformity"; }

// The options only the mp4 command has; the GIF-only ones are refused.
OptionParse parseMp4Option(const std::vector<std::string>& args, size_t& i, Mp4Choices& choices,
                           std::string& error) {
  const std::string name = optionName(args[i]);
  if (name == "--quality" || name == "--profile") {
    std::string value;
    if (!optionValue(args, i, value, error)) return OptionParse::Bad;
    // A good value replaces an earlier one, so of two --quality options the last counts.
    bool good = name == "--quality" ? parseQuality(value, choices.quality)
                                    : parseProfile(value, choices.profile);
    if (!good) error = format(tx("%s: bad value \"%s\""), name.c_str(), value.c_str());
    return good ? OptionParse::Consumed : OptionParse::Bad;
  }
  // Answers Bad and not NotMine because parseOutputOption knows both names and would accept them
  // for a video.
  if (isGifOnlyOption(name)) {
    error = format(tx("%s applies to GIF output only"), name.c_str());
    return OptionParse::Bad;
  }
  return OptionParse::NotMine;
}

// Options not given on the command line come from the settings store, as the
// GUI's MP4 command would use them.
void applyStoredDefaults(Mp4Choices& choices, const Settings& settings) {
  // A value still Unset here was not on the command line; one that was given wins over the
  // setting.
  if (choices.quality == Unset) choices.quality = settings.mp4SaveQuality;
  if (choices.profile == Unset) choices.profile = settings.h264Profile;
}

// Parses the arguments, fills the gaps from the settings, prepares the frames, then hands the
// encoder a source that gives it the frames. The result is the exit status of the process, as main
// returns it.
int runMp4Command(const std::vector<std::string>& args) {
  ImageCommand command("mp4");
  Mp4Choices choices;
  std::string error;
  // Captures choices by reference, so the parse below fills the local struct directly.
  const ExtraOptionParser extra = [&](const std::vector<std::string>& all, size_t& i,
                                      std::string& why) {
    return parseMp4Option(all, i, choices, why);
  };
  if (!parseImageCommand(command, args, extra, error)) return usageError(command, error);
  command.targetPath = withMp4Extension(command.outputPath);
  // Has to follow the parse: filled in earlier, the stored values could not be told from given
  // ones.
  applyStoredDefaults(choices, command.settings);
  // libav logs to standard error by default, where the progress also goes. This setting holds for
  // the whole process.
  av_log_set_level(AV_LOG_QUIET);
  // A status other than 0 ends the run here and becomes the exit status.
  if (int status = prepareImageCommand(command)) return status;

  const OutputSettings& output = command.options.output;
  FrameList& frames = command.frames.frames;
  const RenderContext context{output, command.fonts, &runStopFlag()};
  FrameListSource source(frames, context);
  FrameProgress progress(*command.progress, frames);
  // The request holds bare pointers to source, progress and the stop flag. The first two are
  // locals of this function, so they must stay in scope until runMp4Encode has returned.
  Mp4EncodeRequest request;
  request.frames = &source;
  request.width = output.width;
  request.height = output.height;
  request.quality = choices.quality;
  request.profile = choices.profile;
  request.outputPath = command.targetPath;
  // The same flag is in the render context, so one stop request reaches both the drawing of a
  // frame and the encoding.
  request.stop = &runStopFlag();
  request.progress = &progress;
  const Mp4EncodeResult result = runMp4Encode(request);
  // Only Finished counts as success; every other outcome is passed on as false.
  return finishImageCommand(command, result.outcome == JobOutcome::Finished, frames.count());
}

// Put together on each call, because the text depends on the chosen language and on the caption
// fonts found at that moment.
std::string mp4Usage() {
  return std::string(tx("usage: pelorin-gif-cli mp4 -o OUT.mp4 [options] IMAGE...\n"
                        "\n"
                        "An H.264 video from the images, in order, made as the main window's\n"
                        "MP4 command would make it; \".mp4\" is appended unless OUT ends in it.\n"
                        "\n"
                        "options:\n"
                        "  -o, --output FILE         the video to write (required)\n"
                        "  --quality 1..4            1 highest, 4 lowest (default: the\n"
                        "                            mp4_save_quality setting, 2)\n"
                        "  --profile P               baseline, main or high (default: the\n"
                        "                            h264_profile setting, high)\n")) +
         tx(TransitionsUsage) + tx(RunOptionsUsage) +
         outputOptionsUsage(OutputKind::Mp4, firstCaptionFont()) + tx(ImagesAfterDashesUsage);
}

// Constructed before main, which is how the command gets into the registry without main naming it.
// The summary uses N_ because no language is chosen yet, and the usage is a function for the same
// reason.
const CliCommandRegistration registration{
    {"mp4", N_("an H.264 video from image files"), mp4Usage, runMp4Command}};

}  // namespace
