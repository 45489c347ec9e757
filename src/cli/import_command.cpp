// pelorin-gif-cli import: the frames a video or GIF import would add to the
// frame list, written into a folder and listed with their display times.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

#include "cli/cli_progress.h"
#include "cli/cli_run.h"
#include "cli/cli_services.h"
#include "cli/command.h"
#include "common/services.h"
#include "common/text.h"
#include "common/translation.h"
#include "import/gif_import.h"
#include "import/import_routing.h"
#include "import/video_import.h"
#include "platform/app_paths.h"
#include "platform/file_helpers.h"
#include "project/add_images.h"

namespace {
// The arguments as read. `start` and `end` stay text because an empty string means the limit was
// not given, which differs from "0".
struct ImportOptions {
  std::string file;
  std::string folder;
  std::string start;
  std::string end;
  int step = 1;
  int width = 0;  // 0: the video's own size
  int height = 0;
  bool quiet = false;  // -q, --quiet
};

bool isDigits(const std::string& text) {
  if (text.empty()) return false;
  // The cast matters: isdigit() is undefined for a negative char, which a byte of a non-ASCII name
  // can be. Signs and spaces are refused too.
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

bool parseSize(const std::string& text, int& width, int& height) {
  size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  // "640x480" is split at index 3 into "640" and "480". A second x stays in the height and fails
  // the digit test. At most four digits a side keeps std::stoi from overflowing and throwing.
  std::string w = text.substr(0, x), h = text.substr(x + 1);
  if (!isDigits(w) || !isDigits(h) || w.size() > 4 || h.size() > 4) return false;
  width = std::stoi(w);
  height = std::stoi(h);
  return true;
}

// Gives an error text, or "" when the arguments are usable.
std::string parseOptions(const std::vector<std::string>& args, ImportOptions& options) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An option that needs a value but comes last matches none of its branches and ends as an
    // unexpected argument.
    bool hasValue = i + 1 < args.size();
    if (arg == "-q" || arg == "--quiet") {
      options.quiet = true;
    } else if (arg == "-o" && hasValue) {
      options.folder = args[++i];
    } else if ((arg == "--start" || arg == "--end") && hasValue) {
      const std::string& value = args[++i];
      if (!isDigits(value) || value.size() > 4)
        return format(tx("%s takes whole seconds (0-9999)"), arg.c_str());
      (arg == "--start" ? options.start : options.end) = value;
    } else if (arg == "--step" && hasValue) {
      const std::string& value = args[++i];
      if (value.size() != 1 || value[0] < '1' || value[0] > '9') return tx("--step takes 1 to 9");
      options.step = value[0] - '0';
    } else if (arg == "--size" && hasValue) {
      // Only the first plain name is taken as the input; a second one falls through to the error
      // below.
      if (!parseSize(args[++i], options.width, options.height)) return tx("--size takes WxH");
    } else if (!arg.empty() && arg[0] != '-' && options.file.empty()) {
      options.file = arg;
    } else {
      return format(tx("unexpected argument \"%s\""), arg.c_str());
    }
  }
  if (options.file.empty()) return tx("no input file");
  if (options.folder.empty()) return tx("no output folder (-o FOLDER)");
  return "";
}

// The steps build on one `state`: the probe fills in the video's data, the estimate and the start
// check use it, and only a start that passed the check is prepared and run.
bool importVideo(AddContext& context, const ImportOptions& options) {
  VideoImportState state;
  if (!probeVideo(state, options.file)) return false;
  // The engine is given the step less one: --step 1 passes 0, and --step 3 passes 2.
  updateImportEstimate(state, options.start, options.end, options.step - 1);
  // Each side is chosen by itself: a side left at 0 takes the video's own.
  std::string width = std::to_string(options.width ? options.width : state.videoWidth);
  std::string height = std::to_string(options.height ? options.height : state.videoHeight);
  StartCheck check = checkImportStart(state, width, height, context.frames.count());
  if (!check.ok) {
    showMessage(check.message, tx(titles::Notice), MessageIcon::Warning);
    return false;
  }
  prepareImportRun(state, check.width, check.height, options.step - 1);
  ImportTarget target;
  // Both functions hold the context by reference; it belongs to the caller and outlives the run.
  target.frameCount = [&context] { return context.frames.count(); };
  target.addFrame = [&context](const std::string& path, float delay) {
    return addImageFile(context, -1, path, delay);
  };
  CliProgress progress(progressStyleFor(options.quiet));
  setActiveProgress(&progress);
  alsoStopOnSignals(&state.stopRequested);
  // A signal that came before the line above has set only the run's flag, so it is carried over
  // here. The order matters: looking first and registering afterwards would lose a signal that
  // arrives in between.
  if (runStopFlag().load()) state.stopRequested = 1;
  state.running = true;
  const VideoImportResult result = runVideoImport(state, target, progress);
  // `state` lives on this stack frame, so the signals must forget its flag before the function
  // returns, or a late one would write to dead memory.
  alsoStopOnSignals(nullptr);
  progress.finish();
  // The progress is a local object too and must not stay registered once it is gone.
  setActiveProgress(nullptr);
  // Any result other than Failed counts as success here; when a signal ended the run,
  // exitStatusFor() in the caller still changes the status.
  return result != VideoImportResult::Failed;
}

int runImport(const std::vector<std::string>& args) {
  ImportOptions options;
  std::string error = parseOptions(args, options);
  if (!error.empty()) {
    std::fprintf(stderr, "pelorin-gif-cli import: %s\n", error.c_str());
    return ExitUsage;
  }
  std::error_code ignored;
  // The error is not looked at, because the test below decides: what matters is that the folder is
  // there, whether just made or from before.
  std::filesystem::create_directories(options.folder, ignored);
  if (!isDirectory(options.folder)) {
    std::fprintf(stderr, "pelorin-gif-cli import: %s\n",
                 format(tx("cannot use the folder \"%s\""), options.folder.c_str()).c_str());
    return ExitFailed;
  }
  // Messages about the file name it, whatever the engine's text says.
  setMessageCommand("import");
  setQuietMessages(options.quiet);
  setMessageSubject(options.file);
  // The engine writes frames to its work folder, so pointing that at the user's folder makes them
  // the result. The run's private folder is a separate one, and it is removed at the end.
  appPaths().workFolder = options.folder;
  // Only for the image library's temporary copies; the frames go to FOLDER.
  (void)runWorkFolder();

  FrameList frames;
  ThumbnailStore thumbnails;
  AddContext context{frames, thumbnails};
  bool ok = false;
  switch (routeImportFile(options.file)) {
    // An incomplete GIF import gives the failure status, but the frames it did add are still
    // listed below.
    case ImportRoute::GifImport: ok = importGifFrames(context, -1, options.file).complete; break;
    case ImportRoute::VideoImport: ok = importVideo(context, options); break;
    default: return 1;
  }
  // The list goes to standard output while messages go to standard error, so it can be piped. It
  // is printed before the outcome is judged, so a failed or stopped import lists what it added. A
  // frame shown for a tenth of a second ends in "0.100".
  for (const auto& entry : frames)
    std::printf("%s %.3f\n", fileNamePart(entry->sourcePath).c_str(), entry->delay);
  // Turns an import that reported success but added nothing into a failure. One that already
  // failed does not get this second message.
  if (ok && frames.count() == 0) {
    std::fprintf(stderr, "pelorin-gif-cli import: %s: %s\n", options.file.c_str(),
                 tx("no frame was imported"));
    ok = false;
  }
  // A signal takes precedence over both values: after Ctrl+C (signal 2) the status is 130, even if
  // the import ended well.
  return exitStatusFor(ok ? 0 : ExitFailed);
}

std::string usage() {
  return tx("usage: pelorin-gif-cli import FILE -o FOLDER [options]\n"
            "\n"
            "Writes the frames of a video (.mp4 .mov .avi .3gp .flv .wmv .mkv) or of a\n"
            "GIF into FOLDER (made when missing), as the import would add them to the\n"
            "frame list, and lists each file with its display time in seconds.\n"
            "\n"
            "options:\n"
            "  -o FOLDER                 where the frames go (required)\n"
            "  --start S                 first second of the video (default: 0)\n"
            "  --end S                   last second (default: the end of the video)\n"
            "  --step N                  every Nth frame, 1 to 9 (default 1)\n"
            "  --size WxH                frame size (default: the video's own)\n"
            "  -q, --quiet               print errors only (default: progress on\n"
            "                            standard error)\n");
}

const CliCommandRegistration registration({
    "import",
    N_("the frames of a video or GIF into a folder"),
    usage,
    runImport,
});
}  // namespace
