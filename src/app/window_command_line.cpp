/*
 * Turns the window program's arguments into a WindowCommandLine and supplies its help and version
 * texts. The parser prints nothing and ends nothing: the returned action tells the caller what to
 * do, and files come back only with Run.
 */
#include "app/window_command_line.h"

#include "common/text.h"
#include "common/translation.h"
#include "net/vendor.h"
#include "platform/file_helpers.h"

namespace {
// An absolute path keeps its meaning in a process with another current folder.
std::string absolute(const std::string& path, const std::string& currentFolder) {
  if (!path.empty() && path.front() == '/') return path;
  return joinPath(currentFolder, path);
}
}  // namespace

WindowCommandLine parseWindowCommandLine(const std::vector<std::string>& args,
                                         const std::string& currentFolder) {
  WindowCommandLine line;
  bool options = true;
  for (const std::string& arg : args) {
    if (options && arg == "--") {
      // Only the first "--" is dropped. After it every non-empty argument is a file, so "--
      // -a.png" yields "-a.png" in the current folder.
      options = false;
    } else if (options && (arg == "--help" || arg == "-h")) {
      // The first deciding argument wins and files already gathered are dropped: "a.png --help
      // --bad" gives Help, as "--bad" is never reached.
      return {WindowCommandLine::Action::Help, {}, ""};
    } else if (options && (arg == "--version" || arg == "-V")) {
      return {WindowCommandLine::Action::Version, {}, ""};
    } else if (options && arg.size() > 1 && arg.front() == '-') {
      // The size test lets a lone "-" through as a file name.
      return {WindowCommandLine::Action::Refuse, {},
              format(tx("unknown option %s (pelorin-gif --help lists the options)"), arg.c_str())};
    } else if (!arg.empty()) {
      line.files.push_back(absolute(arg, currentFolder));
    }
  }
  return line;
}

std::string windowProgramHelp() {
  return tx("usage: pelorin-gif [FILE...]\n"
         "\n"
         "Opens the PelorinGIF editor, which makes animated GIFs and MP4 videos\n"
         "from pictures, from the frames of a video or a GIF, or from its own\n"
         "screen recorder.\n"
         "\n"
         "Pictures named on the command line are added to the frame list in\n"
         "order; a video or an animated GIF opens its import; a project file\n"
         "(.pgproj) replaces the list with the frames it keeps. When PelorinGIF\n"
         "already runs on this desktop, the files go to its window.\n"
         "\n"
         "  -h, --help       this help\n"
         "  -V, --version    the version\n"
         "\n"
         "Without a display, use the command-line tool pelorin-gif-cli\n"
         "(pelorin-gif-cli --help lists its commands).\n");
}

std::string windowProgramVersion() { return "pelorin-gif " + programVersionText() + "\n"; }
