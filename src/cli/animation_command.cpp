/*
 * Runs an animated WebP or APNG export on top of the shared image command. The shared parser gets
 * a callback for the options that depend on the format, and those land in the AnimationSettings
 * that the export later reads. Parsing, preparation, export and finish follow in that order, and a
 * failure in either of the first two returns before the export starts. The usage text is put
 * together from a head for the format and pieces common to both.
 */
#include "cli/animation_command.h"

#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "cli/image_command.h"
#include "common/progress.h"
#include "common/text.h"
#include "common/translation.h"
#include "render/render_frame.h"

namespace {

// Without '=' the find gives npos and substr returns the whole argument; "--quality=80" gives
// "--quality".
std::string optionName(const std::string& arg) { return arg.substr(0, arg.find('=')); }

// Takes "--name=value" or "--name value". In the second form i moves on to the value, so
// "--quality 80" leaves i at "80". The next argument is taken whatever it looks like, even another
// option, and "--name=" succeeds with an empty value.
bool optionValue(const std::vector<std::string>& args, size_t& i, std::string& value,
                 std::string& error) {
  const size_t equals = args[i].find('=');
  if (equals != std::string::npos) {
    value = args[i].substr(equals + 1);
    return true;
  }
  if (i + 1 >= args.size()) {
    error = format(tx("%s needs a value"), args[i].c_str());
    return false;
  }
  value = args[++i];
  return true;
}

// At most three digits are let through, so std::stoi can neither throw nor overflow. The range is
// tested after the assignment: "101" returns false but leaves 101 in quality.
bool parseQuality(const std::string& value, int& quality) {
  if (value.empty() || value.size() > 3) return false;
  for (char c : value)
    if (c < '0' || c > '9') return false;
  quality = std::stoi(value);
  return quality <= 100;
}

// The colour steps belong to the GIF's palette; these files keep full colour.
bool isPaletteOption(const std::string& name) {
  return name == "--colors" || name == "--uniformity";
}

OptionParse parseAnimationOption(const std::vector<std::string>& args, size_t& i,
                                 AnimationSettings& settings, std::string& error) {
  const std::string name = optionName(args[i]);
  const bool webp = settings.format == AnimationFormat::WebP;
  // Comparing the name with the whole argument keeps "--lossless=1" out; it falls through to
  // NotMine.
  if (webp && name == "--lossless" && name == args[i]) {
    settings.lossless = true;
    return OptionParse::Consumed;
  }
  if (webp && name == "--quality") {
    std::string value;
    if (!optionValue(args, i, value, error)) return OptionParse::Bad;
    if (parseQuality(value, settings.quality)) return OptionParse::Consumed;
    error = format(tx("%s: bad value \"%s\" (0 to 100)"), name.c_str(), value.c_str());
    return OptionParse::Bad;
  }
  if (isPaletteOption(name)) {
    error = format(tx("%s applies to GIF and MP4 output only"), name.c_str());
    return OptionParse::Bad;
  }
  // i and error are still untouched here. With APNG, "--quality" and "--lossless" also end up
  // here, as both tests above need WebP.
  return OptionParse::NotMine;
}

}  // namespace

int runAnimationCommand(const char* name, AnimationFormat format,
                        const std::vector<std::string>& args) {
  ImageCommand command(name);
  AnimationSettings settings;
  // Must be set before parsing, because the option callback decides by it which options it
  // accepts.
  settings.format = format;
  std::string error;
  const ExtraOptionParser extra = [&](const std::vector<std::string>& all, size_t& i,
                                      std::string& why) {
    return parseAnimationOption(all, i, settings, why);
  };
  if (!parseImageCommand(command, args, extra, error)) return usageError(command, error);
  // FFmpeg logs to standard error by default, where its lines would mix with the command's own.
  av_log_set_level(AV_LOG_QUIET);
  if (int status = prepareImageCommand(command)) return status;

  const RenderContext context{command.options.output, command.fonts};
  // The progress pointer is dereferenced, so it must be set by now.
  FrameProgress progress(*command.progress, command.frames.frames);
  // The stop flag is passed along so that a signal can reach the running export.
  const JobOutcome outcome = runAnimationExport(command.frames.frames, context, settings,
                                                command.targetPath, progress, runStopFlag());
  // Every outcome but Finished is handed on as false.
  return finishImageCommand(command, outcome == JobOutcome::Finished,
                            command.frames.frames.count());
}

std::string animationUsage(AnimationFormat format) {
  const bool webp = format == AnimationFormat::WebP;
  const char* const usage =
      webp ? tx("usage: pelorin-gif-cli webp -o OUT.webp [options] IMAGE...\n"
             "\n"
             "An animated WebP from the images, in order: the frames of the GIF\n"
             "the main window would make (size, caption, logo, background,\n"
             "transitions) in full colour, with each frame's delay and the loop\n"
             "count. An existing OUT.webp is replaced only when the new one is\n"
             "complete.\n"
             "\n"
             "options:\n"
             "  -o, --output FILE         the WebP to write (required)\n"
             "  --quality Q               lossy quality 0 to 100 (default 75)\n"
             "  --lossless                lossless instead of lossy\n")
           : tx("usage: pelorin-gif-cli apng -o OUT.png [options] IMAGE...\n"
             "\n"
             "An animated PNG (APNG, lossless) from the images, in order: the\n"
             "frames of the GIF the main window would make (size, caption, logo,\n"
             "background, transitions) in full colour, with each frame's delay\n"
             "and the loop count. An existing OUT.png is replaced only when the\n"
             "new one is complete.\n"
             "\n"
             "options:\n"
             "  -o, --output FILE         the APNG to write (required)\n");
  return std::string(usage) + tx(TransitionsUsage) + tx(RunOptionsUsage) +
         outputOptionsUsage(OutputKind::Animation, firstCaptionFont()) + tx(ImagesAfterDashesUsage);
}
