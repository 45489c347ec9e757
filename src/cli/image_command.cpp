#include "cli/image_command.h"

#include <cstdio>

#include "common/services.h"
#include "common/text.h"
#include "project/frame_list.h"
#include "render/magick_environment.h"
#include "render/prepare_output.h"

bool parseImageCommand(ImageCommand& command, const std::vector<std::string>& args,
                       const ExtraOptionParser& extra, std::string& error) {
  command.options = storedOutputOptions(command.settings);
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      command.images.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-o" || arg == "--output") {
      if (i + 1 >= args.size()) {
        error = arg + " needs a file name";
        return false;
      }
      command.outputPath = args[++i];
    } else if (parseTransitionsOption(args, i, command.transitions, error)) {
      if (!error.empty()) return false;
    } else {
      OptionParse parse = extra ? extra(args, i, error) : OptionParse::NotMine;
      if (parse == OptionParse::NotMine) parse = parseOutputOption(args, i, command.options, error);
      if (parse == OptionParse::Bad) return false;
      if (parse == OptionParse::NotMine) {
        error = "unknown option \"" + arg + "\"";
        return false;
      }
    }
  }
  if (command.outputPath.empty()) error = format("no output file (-o OUT.%s)", command.name);
  else if (command.images.empty()) error = "no image files";
  return error.empty();
}

int prepareImageCommand(ImageCommand& command) {
  if (command.images.size() > static_cast<size_t>(MaxFrames)) {
    showMessage(format(FrameLimitWarning, MaxFrames), titles::Notice, MessageIcon::Warning);
    return ExitUsage;
  }
  // The font table costs a fontconfig scan; only a caption needs it.
  if (command.options.caption.enabled) command.fonts = buildFontFileTable();
  std::string error;
  if (!checkOutputOptions(command.options, command.images.size(), command.fonts, error))
    return usageError(command, error);

  startMagick();
  if (!buildImageFrames(command.frames, command.images, command.options, command.transitions,
                        command.work, command.name))
    return ExitFailed;
  if (prepareOutput(command.options.output, command.frames.frames) != PrepareResult::Ready)
    return ExitFailed;
  return 0;
}

int usageError(const ImageCommand& command, const std::string& error) {
  std::fprintf(stderr, "pelorin-gif-cli %s: %s\n", command.name, error.c_str());
  return ExitUsage;
}
