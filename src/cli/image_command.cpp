/*
 * Takes a command that makes one output from images through its stages: parseImageCommand() fills
 * an ImageCommand, prepareImageCommand() checks it and builds the frames, the caller runs its job,
 * and finishImageCommand() gives the exit status. The calls must come in this order, since each
 * relies on fields the one before has set. The cheap checks come before the images are read, so a
 * wrong option or an output that cannot be created fails early. During the job FrameProgress keeps
 * the message subject in step with the frame being worked on.
 */
#include "cli/image_command.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/cli_services.h"
#include "cli/output_check.h"
#include "common/services.h"
#include "common/text.h"
#include "common/translation.h"
#include "image/magick_environment.h"
#include "platform/app_paths.h"
#include "project/add_images.h"
#include "project/frame_list.h"
#include "project/project_file.h"
#include "render/prepare_output.h"

namespace {
const char* const StoppedMessage = N_("stopped; nothing was written");

// Counts in steps of 1024, unlike --max-size, whose M is 1,000,000 bytes: a file of 10,000,000
// bytes is shown as "9.5 MiB". 1023 is still given in bytes, and 1536 as "1.5 KiB".
std::string sizeText(long long bytes) {
  if (bytes < 1024) return format(tx("%lld bytes"), bytes);
  if (bytes < 1024 * 1024) return format("%.1f KiB", bytes / 1024.0);
  return format("%.1f MiB", bytes / (1024.0 * 1024.0));
}

// The frames a stopped or failed preparation leaves are not wanted; the stop
// itself has no message of the engine, so the tool says it.
int stoppedStatus(ImageCommand& command) {
  // Ends the progress line first, so that the message starts on a line of its own.
  command.progress->finish();
  std::fprintf(stderr, "pelorin-gif-cli %s: %s\n", command.name, tx(StoppedMessage));
  return exitStatusFor(ExitFailed);
}

// A project named as the only input gives its frames with their delays,
// captions and marks; false after the message when it is refused.
bool addProjectInput(ImageCommand& command, AddedImages& added) {
  OpenedProject project;
  std::string detail;
  const std::string& path = command.images.front();
  const ProjectRefusal refusal = readProject(path, project, detail);
  if (refusal != ProjectRefusal::None) {
    showProjectRefusal(refusal, path, detail);
    return false;
  }
  AddContext context(command.frames.frames, command.frames.thumbnails);
  added.added = addProjectFrames(context, project);
  // The loss is worked out from the totals: 10 frames in the project with 8 added leaves 2
  // refused.
  added.refused = static_cast<int>(project.frames.size()) - added.added;
  return true;
}

// False stands for a stop as well as for a failure; the caller looks at the run's stop flag to
// tell them apart.
bool buildFrames(ImageCommand& command) {
  const OutputOptions& options = command.options;
  const StopFlag& stop = runStopFlag();
  // A project is opened as one only when it is the sole input. Next to other files it goes down
  // the image road like them.
  if (command.images.size() == 1 && hasProjectExtension(command.images.front())) {
    AddedImages added;
    if (!addProjectInput(command, added)) return false;
    // Tested before the refused count, so that --skip-bad cannot go on with an empty list.
    if (added.added == 0) {
      std::fprintf(stderr, "pelorin-gif-cli %s: %s\n", command.name,
                   tx("the project holds no frame that can be used"));
      return false;
    }
    if (added.refused > 0 && !command.skipBad) {
      command.progress->finish();
      const std::string why =
          format(tx("%d frames of the project cannot be used; nothing was written "
                    "(--skip-bad goes on without them)"),
                 added.refused);
      std::fprintf(stderr, "pelorin-gif-cli %s: %s\n", command.name, why.c_str());
      return false;
    }
    // The project's own captions stay unless the command line gives one.
    if (options.caption.enabled) applyCaption(command.frames.frames, options.caption);
    return true;
  }
  // The delay is chosen by the position on the command line, so a refused image does not shift the
  // delays of those after it.
  const AddedImages added = addImageArguments(
      command.frames, command.images, [&options](size_t i) { return frameDelayFor(options, i); },
      *command.progress, stop, options.output.sizeFromFirstFrame);
  // Has to come before the count tests: a stop before the first image would otherwise be reported
  // as images that cannot be used.
  if (added.stopped) return false;
  if (added.added == 0) {
    std::fprintf(stderr, "pelorin-gif-cli %s: %s\n", command.name,
                 tx("none of the images can be used"));
    return false;
  }
  if (added.refused > 0 && !command.skipBad) {
    command.progress->finish();
    const std::string why = format(tx("%d of %zu images cannot be used; nothing was written "
                                      "(--skip-bad goes on without them)"),
                                   added.refused, command.images.size());
    std::fprintf(stderr, "pelorin-gif-cli %s: %s\n", command.name, why.c_str());
    return false;
  }
  if (command.transitions > 0 &&
      !addTransitionsToAll(command.frames, command.transitions,
                           options.output.backgroundColour, stop))
    return false;
  // Done after the transitions, so the list it works on already holds the in-between frames.
  applyCaption(command.frames.frames, options.caption);
  return true;
}
}  // namespace

bool parseImageCommand(ImageCommand& command, const std::vector<std::string>& args,
                       const ExtraOptionParser& extra, std::string& error) {
  // The stored defaults go in first; each option read below then overwrites only its own value.
  command.options = storedOutputOptions(command.settings);
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An empty argument and a lone "-" are taken as image names, as is everything after "--", so a
    // file named "-a.png" can still be given.
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      command.images.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-o" || arg == "--output") {
      if (i + 1 >= args.size()) {
        error = format(tx("%s needs a file name"), arg.c_str());
        return false;
      }
      command.outputPath = args[++i];
    } else if (arg == "--skip-bad") {
      command.skipBad = true;
    } else if (arg == "-q" || arg == "--quiet") {
      command.quiet = true;
    } else if (parseTransitionsOption(args, i, command.transitions, error)) {
      // The parser answers true for a bad value as well, because the option was its own; only
      // `error` shows the difference.
      if (!error.empty()) return false;
    } else {
      // The command's own options are tried before the shared ones. An empty `extra` is allowed
      // and counts as knowing none.
      OptionParse parse = extra ? extra(args, i, error) : OptionParse::NotMine;
      if (parse == OptionParse::NotMine) parse = parseOutputOption(args, i, command.options, error);
      if (parse == OptionParse::Bad) return false;
      if (parse == OptionParse::NotMine) {
        error = format(tx("unknown option \"%s\" (see pelorin-gif-cli %s --help)"), arg.c_str(),
                       command.name);
        return false;
      }
    }
  }
  // The command's name doubles as the extension in the hint, "-o OUT.gif" for gif. When both
  // output and images are missing, only the output is reported.
  if (command.outputPath.empty()) error = format(tx("no output file (-o OUT.%s)"), command.name);
  else if (command.images.empty()) error = tx("no image files");
  command.targetPath = command.outputPath;
  setMessageOutput(command.outputPath);
  return error.empty();
}

int prepareImageCommand(ImageCommand& command) {
  // Name and quiet mode are set before anything can fail, so that even the frame limit message
  // carries the command.
  setMessageCommand(command.name);
  setQuietMessages(command.quiet);
  command.progress = std::make_unique<CliProgress>(progressStyleFor(command.quiet));
  // Registers a plain pointer to an object the command owns, so the command must stay alive while
  // messages can still be printed.
  setActiveProgress(command.progress.get());
  // Counts the arguments, so a project counts as one here however many frames it holds.
  if (command.images.size() > static_cast<size_t>(MaxFrames)) {
    showMessage(format(tx(FrameLimitWarning), MaxFrames), tx(titles::Notice), MessageIcon::Warning);
    return ExitUsage;
  }
  // The font table costs a fontconfig scan; only a caption needs it.
  // A project may hold captions of its own.
  const bool projectInput = command.images.size() == 1 && hasProjectExtension(command.images.front());
  if (command.options.caption.enabled || projectInput) command.fonts = buildFontFileTable();
  std::string error;
  if (!checkOutputOptions(command.options, command.images.size(), command.fonts, error))
    return usageError(command, error);
  if (!checkOutputCanBeCreated(command.targetPath, error)) {
    std::fprintf(stderr, "pelorin-gif-cli %s: %s\n", command.name, error.c_str());
    return ExitFailed;
  }
  const std::string& work = runWorkFolder();
  if (work.empty()) {
    // An empty TMPDIR is treated like one that is not set.
    const char* base = std::getenv("TMPDIR");
    const std::string why = format(tx("cannot make a temporary folder in %s: %s"),
                                   base && *base ? base : "/tmp", std::strerror(errno));
    std::fprintf(stderr, "pelorin-gif-cli %s: %s\n", command.name, why.c_str());
    return ExitFailed;
  }
  // Must be set before buildFrames(), because the transition frames are written into this folder.
  appPaths().workFolder = work;

  startMagick();
  if (!buildFrames(command))
    return runStopFlag().load() ? stoppedStatus(command) : ExitFailed;
  if (prepareOutput(command.options.output, command.frames.frames) != PrepareResult::Ready)
    return ExitFailed;
  return 0;
}

int finishImageCommand(ImageCommand& command, bool finished, int frameCount) {
  command.progress->finish();
  if (!finished) {
    // Only a stop by a signal gets this text; for other failures just the status is given here.
    if (stopSignal())
      std::fprintf(stderr, "pelorin-gif-cli %s: %s\n", command.name, tx(StoppedMessage));
    return exitStatusFor(ExitFailed);
  }
  if (!command.quiet) {
    struct stat info {};
    // The size is only for the summary: when it cannot be read, 0 is shown and the command still
    // succeeds.
    const long long bytes = ::stat(command.targetPath.c_str(), &info) == 0 ? info.st_size : 0;
    // The clock started when the ImageCommand was constructed, so the time covers reading and
    // preparing the images as well as the export.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - command.started).count();
    // Two whole sentences rather than a plural ending put together, so that each can be translated
    // as a unit.
    const char* const wrote = frameCount == 1 ? tx("wrote %s: %d frame, %s, %.1f s")
                                              : tx("wrote %s: %d frames, %s, %.1f s");
    const std::string summary =
        format(wrote, command.targetPath.c_str(), frameCount, sizeText(bytes).c_str(), seconds);
    std::fprintf(stderr, "pelorin-gif-cli %s: %s\n", command.name, summary.c_str());
  }
  return 0;
}

int usageError(const ImageCommand& command, const std::string& error) {
  std::fprintf(stderr, "pelorin-gif-cli %s: %s\n", command.name, error.c_str());
  return ExitUsage;
}

void FrameProgress::setText(const std::string& text) {
  // The frame being loaded or processed is what a message is about.
  int done = 0, total = 0;
  // The counter starts at 1 and the list at 0, so "3 / 10" with ten frames names frame 2 of the
  // list. A total that differs from the frame count belongs to some other count, and then no file
  // is named.
  if (progressCount(text, done, total) && total == frames_.count() && done >= 1)
    setMessageSubject(frames_.at(done - 1)->sourcePath);
  else
    setMessageSubject("");
  progress_.setText(text);
}

// Drops the subject so that later messages are not blamed on the last frame; the progress line
// itself is ended in finishImageCommand().
void FrameProgress::complete(JobOutcome) { setMessageSubject(""); }
