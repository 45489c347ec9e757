/*
 * Takes the program from its first call to a ready StartupRecord, or ends it with a message when
 * it cannot run. runStartup sets the order, and the other functions are its steps. Folders are
 * found before the settings that default to them, the image library's files are checked before a
 * work folder is chosen, and that folder is chosen before this run claims its own part of it. The
 * paths are shared with the rest of the program through appPaths().
 */
#include "app/startup.h"

#include <cctype>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

#include "common/services.h"
#include "common/translation.h"
#include "net/http_client.h"
#include "net/vendor.h"
#include "platform/file_helpers.h"
#include "platform/folders.h"
#include "platform/path_rules.h"
#include "platform/run_folder.h"

namespace {
bool containsNoCase(const std::string& text, const std::string& part) {
  // Adding on the left avoids subtracting sizes, which would wrap around when `part` is longer
  // than `text`.
  for (size_t i = 0; i + part.size() <= text.size(); ++i) {
    bool same = true;
    for (size_t j = 0; j < part.size() && same; ++j)
      same = std::tolower(static_cast<unsigned char>(text[i + j])) ==
             std::tolower(static_cast<unsigned char>(part[j]));
    if (same) return true;
  }
  return false;
}

// `folder` is `parent` or lies below it.
bool isInside(const std::string& folder, const std::string& parent) {
  // An empty parent would otherwise turn into "/" below and match every absolute path.
  if (parent.empty()) return false;
  if (parent == "/") return true;
  // Comparing with the slash included keeps siblings apart: "/a/Desk2" is not inside "/a/Desk".
  return folder == parent || folder.compare(0, parent.size() + 1, parent + "/") == 0;
}
}  // namespace

void useVendorServer(const Settings& settings) {
  setVendorUrl(settings.vendorUrl);
  setHttpFallback({settings.vendorDomainSuffix, settings.vendorFallbackAddress});
}

void quietFfmpegLog() { av_log_set_level(AV_LOG_QUIET); }

AppPaths findProgramFolders(const std::string& executable) { return deriveAppPaths(executable); }

bool isArchiveViewerFolder(const std::string& executable) {
  // The added slash lets a last component count too: "/x$1/tmp" becomes "/x$1/tmp/" and matches.
  // Both a "$" and a temporary folder are required, so a plain "/tmp/app" is accepted.
  std::string path = executable + "/";
  return path.find('$') != std::string::npos &&
         (containsNoCase(path, "/Temp/") || containsNoCase(path, "/tmp/"));
}

// Gives the message for the first missing file, or an empty string when both are present.
std::string checkInstallation(const ImageLibraryFolders& folders) {
  if (!fileExists(joinPath(folders.coderFolder, JpegCoderModule)))
    return tx(startup_messages::MissingCoder);
  if (!fileExists(joinPath(folders.configureFolder, ThresholdsFile)))
    return tx(startup_messages::MissingThresholds);
  return "";
}

// The message comes first and the page second, since endProgram comes last. runStartup does not
// return after calling this, so it relies on endProgram to stop the run.
void refuseToStart(const std::string& message, const std::string& vendorUrl,
                   const StartupHooks& hooks) {
  showMessage(message, tx(titles::Notice), MessageIcon::Error);
  // With no vendor server configured there is no page to open.
  if (!vendorUrl.empty()) {
    std::string page = vendorUrl + "/unzip.html";
    if (hooks.openWebPage)
      hooks.openWebPage(page);
    else
      openWithDesktop(page);
  }
  endProgram(-1);
}

// The temporary folder is used only for a program on the desktop, so that no work folder appears
// there. If it is unset, too long or cannot be made private, the program folder's "temp" is used.
std::string chooseWorkFolder(const AppPaths& paths, const std::string& temporary) {
  if (isInside(paths.executableFolder, paths.desktopFolder) && !temporary.empty() &&
      pathLimitLength(temporary + "/") <= PathLimit + 1) {
    std::string folder = joinPath(temporary, "PelorinGifTemp");
    if (makePrivateFolder(folder)) return folder;
  }
  std::string folder = joinPath(paths.programFolder, "temp");
  // The result of mkdir is not checked, so the returned folder may not exist. Mode 0700 keeps the
  // frames to the user.
  if (!isDirectory(folder)) ::mkdir(folder.c_str(), 0700);
  return folder;
}

// Needs workFolder to be set already. Leftovers of earlier runs are removed before this run claims
// its own folders.
void claimRunFolders(AppPaths& paths, const std::string& temporary) {
  removeStaleRunFolders(paths.workFolder, WorkFolderRunPrefix);
  removeStaleTemporaryRuns(temporary);
  paths.ownWorkFolder = claimRunFolder(paths.workFolder, WorkFolderRunPrefix);
  const std::string library = claimRunFolder(temporary, WindowRunPrefix);
  // Without a folder of its own the run leaves the library's temporary path as it was.
  if (library.empty()) return;
  // The image library's temporary copies and the partial outputs go where a
  // later start finds them should this run be killed.
  ::setenv("MAGICK_TEMPORARY_PATH", library.c_str(), 1);
  notePartialOutputsIn(library);
}

void makeProgramFolderCurrent(const AppPaths& paths) {
  if (::chdir(paths.executableFolder.c_str()) != 0) {
    // The program works with absolute paths; a folder it cannot enter changes nothing.
  }
}

void setUpImageLibrary(const AppPaths& paths, const StartupHooks& hooks) {
  if (validateImageLibraryEnvironment(paths.executableFolder, paths.programFolder,
                                      hooks.reportError))
    return;
  showMessage(tx(startup_messages::ImageLibraryUnusable), tx(titles::Notice), MessageIcon::Warning);
  endProgram(0);
}

void loadTransitionMarker(std::string_view png) {
  if (decodeTransitionMarker(png)) return;
  showMessage(tx(startup_messages::ImageLibraryUnusable), tx(startup_messages::MarkerTitle),
              MessageIcon::Warning);
  endProgram(0);
}

// rand() repeats its sequence for the same seed; the thread id makes it vary between runs.
void seedRandom() { std::srand(static_cast<unsigned>(::syscall(SYS_gettid))); }

std::vector<std::string> sizePresetList() {
  // The position is the size entry: 0 follows the first image, 1 to 13 are presets.
  // applyProjectPanel treats 14 and above as custom, so adding or removing a line here means
  // changing BuiltInSizeEntries as well.
  return {"0x0",     "200x200", "360x200", "400x400", "430x430", "450x450", "480x270",
          "480x360", "640x360", "640x480", "720x404", "720x540", "750x422", "750x562"};
}

StartupRecord runStartup(const StartupHooks& hooks, const StartupOptions& options) {
  if (hooks.installCrashHandler) hooks.installCrashHandler();
  StartupRecord record;
  // The vendor values need no folders: with them in place a crash or a
  // failed check from here on reaches the vendor's server.
  loadVendorSettings(record.settings);
  useVendorServer(record.settings);
  quietFfmpegLog();
  std::string executable =
      options.executableFolder.empty() ? executableFolder() : options.executableFolder;
  record.paths = findProgramFolders(executable);
  // loadSettings reads the program and desktop folders from appPaths(), so they are published
  // first.
  appPaths() = record.paths;
  loadSettings(record.settings, record.output);

  if (isArchiveViewerFolder(record.paths.executableFolder))
    refuseToStart(tx(startup_messages::Unpack), record.settings.vendorUrl, hooks);
  // The library must start with its environment in place before anything
  // asks it where its files are.
  startImageLibrary(record.paths.executableFolder);
  std::string refusal = checkInstallation(imageLibraryFolders(record.paths.executableFolder));
  if (!refusal.empty()) refuseToStart(refusal, record.settings.vendorUrl, hooks);

  record.paths.workFolder = chooseWorkFolder(record.paths, temporaryFolder());
  claimRunFolders(record.paths, temporaryFolder());
  // Published again because workFolder and ownWorkFolder were filled in after the first copy.
  appPaths() = record.paths;
  if (hooks.startNetwork) hooks.startNetwork();
  if (options.makeProgramFolderCurrent) makeProgramFolderCurrent(record.paths);
  setUpImageLibrary(record.paths, hooks);
  seedRandom();
  record.sizePresetList = sizePresetList();
  loadTransitionMarker();
  return record;
}
