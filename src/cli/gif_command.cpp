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
#include "render/render_frame.h"

namespace {

int runGifCommand(const std::vector<std::string>& args) {
  ImageCommand command("gif");
  std::string error;
  if (!parseImageCommand(command, args, nullptr, error)) return usageError(command, error);
  if (int status = prepareImageCommand(command)) return status;

  const RenderContext context{command.options.output, command.fonts};
  FrameProgress progress(*command.progress, command.frames.frames);
  const JobOutcome outcome = runGifExport(command.frames.frames, context, command.targetPath,
                                          progress, runStopFlag());
  return finishImageCommand(command, outcome == JobOutcome::Finished,
                            command.frames.frames.count());
}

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
         std::string(TransitionsUsage) + RunOptionsUsage +
         outputOptionsUsage(OutputKind::Gif, firstCaptionFont()) +
         "  --                        every later argument is an image\n";
}

const CliCommandRegistration registration{
    {"gif", N_("an animated GIF from image files"), gifUsage, runGifCommand}};

}  // namespace
