// pelorin-gif-cli gif: image files in, one animated GIF out, through the same
// preparation and export job as the GUI's "生成gif动态图".
#include <string>
#include <vector>

#include "cli/cli_progress.h"
#include "cli/command.h"
#include "cli/image_command.h"
#include "common/progress.h"
#include "render/gif_export.h"

namespace {

int runGifCommand(const std::vector<std::string>& args) {
  ImageCommand command("gif");
  std::string error;
  if (!parseImageCommand(command, args, nullptr, error)) return usageError(command, error);
  if (int status = prepareImageCommand(command)) return status;

  StderrProgress progress;
  static StopFlag stop{0};
  stopOnSignals(stop);
  const RenderContext context{command.options.output, command.fonts};
  const JobOutcome outcome =
      runGifExport(command.frames.frames, context, command.outputPath, progress, stop);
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
