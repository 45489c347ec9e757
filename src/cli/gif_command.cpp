// pelorin-gif-cli gif: image files in, one animated GIF out, through the same
// preparation and export job as the GUI's "生成gif动态图".
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/image_command.h"
#include "common/progress.h"
#include "common/text.h"
#include "common/translation.h"
#include "render/gif_export.h"
#include "render/gif_size_target.h"
#include "render/render_frame.h"

namespace {

// --max-size SIZE: the largest GIF that may be written.
OptionParse parseGifOption(const std::vector<std::string>& args, size_t& i, long long& maxBytes,
                           std::string& error) {
  const std::string& arg = args[i];
  // Without '=' find() gives npos and the name is the whole argument; "--max-size=10M" gives the
  // name "--max-size".
  const std::string name = arg.substr(0, arg.find('='));
  if (name != "--max-size") return OptionParse::NotMine;
  std::string value;
  // The argument is longer than the name only when it holds '=', so the value starts one character
  // after the name: "10M" in "--max-size=10M".
  if (arg.size() > name.size()) {
    value = arg.substr(name.size() + 1);
  } else if (i + 1 < args.size()) {
    // Moves the caller's index too, so that the value is not read again as an image name.
    value = args[++i];
  } else {
    error = format(tx("%s needs a value"), name.c_str());
    return OptionParse::Bad;
  }
  // A result of zero or less counts as a bad value. maxBytes is overwritten even then, which does
  // no harm because Bad ends the command.
  maxBytes = parseSizeLimit(value);
  if (maxBytes > 0) return OptionParse::Consumed;
  error = format(tx("%s: bad value \"%s\" (for example 10M or 500K)"), name.c_str(), value.c_str());
  return OptionParse::Bad;
}

int runGifCommand(const std::vector<std::string>& args) {
  ImageCommand command("gif");
  std::string error;
  // Stays negative when the option is not given, which selects the export without a limit below.
  long long maxBytes = -1;
  // Holds maxBytes by reference, so the parser may be used only while this function runs. The
  // limit stays out of ImageCommand because the shared code has no use for it.
  const ExtraOptionParser extra = [&maxBytes](const std::vector<std::string>& all, size_t& i,
                                              std::string& why) {
    return parseGifOption(all, i, maxBytes, why);
  };
  if (!parseImageCommand(command, args, extra, error)) return usageError(command, error);
  // A status other than 0 is final: preparation has stopped and the job must not start.
  if (int status = prepareImageCommand(command)) return status;

  // Built only after the preparation, which fills the font table and may still fail on the options
  // or the frames.
  const RenderContext context{command.options.output, command.fonts};
  // Refers to the command's progress and frame list, so `command` has to outlive it.
  FrameProgress progress(*command.progress, command.frames.frames);
  const JobOutcome outcome =
      maxBytes > 0 ? runGifExportWithin(command.frames.frames, context, command.targetPath,
                                        maxBytes, progress, runStopFlag())
                   : runGifExport(command.frames.frames, context, command.targetPath, progress,
                                  runStopFlag());
  // An outcome other than Finished is a failure here. The count is that of the frame list, so
  // transition frames are in it as well as the images named.
  return finishImageCommand(command, outcome == JobOutcome::Finished,
                            command.frames.frames.count());
}

// Only the first piece goes through format(), for the button's text; the later pieces are joined
// on unchanged, so they are not format strings.
std::string gifUsage() {
  // The button's own text, in the language of the help.
  return format(tx("usage: pelorin-gif-cli gif -o OUT.gif [options] IMAGE...\n"
                   "\n"
                   "An animated GIF from the images, in order, made as the main window's\n"
                   "\"%s\" would make it. An existing OUT.gif is replaced only when\n"
                   "the new one is complete.\n"
                   "\n"
                   "options:\n"
                   "  -o, --output FILE         the GIF to write (required)\n"),
                tx("生成gif动态图")) +
         tx("  --max-size SIZE           the largest file, as 10M or 500K (1M = 1,000,000\n"
            "                            bytes): fewer colours, then colour uniformity,\n"
            "                            then a smaller size, then every other frame\n"
            "                            until it fits; nothing is written when nothing\n"
            "                            fits (default: no limit)\n") +
         tx(TransitionsUsage) + tx(RunOptionsUsage) +
         outputOptionsUsage(OutputKind::Gif, firstCaptionFont()) + tx(ImagesAfterDashesUsage);
}

const CliCommandRegistration registration{
    {"gif", N_("an animated GIF from image files"), gifUsage, runGifCommand}};

}  // namespace
