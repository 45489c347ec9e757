// Start-up up to the main window: folders, settings, the installation
// guards, the WorkFolder, the image library, the random seed and the size
// presets. Each step is its own function so that tests can run it alone.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/image_library.h"
#include "app/settings.h"
#include "common/translation.h"
#include "platform/app_paths.h"
#include "project/frame_list.h"
#include "project/thumbnail.h"
#include "render/output_settings.h"

// What the other subsystems plug in (any may be empty).
struct StartupHooks {
  std::function<void()> installCrashHandler;
  std::function<void()> startNetwork;  // the web client's connection pool
  ErrorReporter reportError;
  // Opens a web address; xdg-open when empty.
  std::function<void(const std::string& address)> openWebPage;
};

struct StartupOptions {
  std::string executableFolder;  // empty: the folder of /proc/self/exe
  bool makeProgramFolderCurrent = true;
};

struct StartupRecord {
  AppPaths paths;
  Settings settings;
  OutputSettings output;
  FrameList frames;  // made empty before the main window, which takes it over
  std::vector<std::string> sizePresetList;
};

// Runs every step in order and fills appPaths(). Fatal conditions end the
// program through endProgram with their message and exit code.
StartupRecord runStartup(const StartupHooks& hooks, const StartupOptions& options = {});

// The steps, in the order runStartup takes them.
// Hands the vendor's address to the reports and the crash handler, and the
// name-resolution fallback to the web client. Start-up does it right after
// the crash handler, before anything can report.
void useVendorServer(const Settings& settings);
void quietFfmpegLog();
AppPaths findProgramFolders(const std::string& executableFolder);
// Unpacking guard 1: an archive viewer's extraction folder ('$' and a
// "Temp" or "tmp" folder in the path).
bool isArchiveViewerFolder(const std::string& executableFolder);
// Guards 2 and 3 on the library the program will use; the message of the
// first one that fails, or "" when both pass. Needs the library started.
std::string checkInstallation(const ImageLibraryFolders& folders);
// Shows an unpacking message, opens the vendor's unpacking page and ends (-1).
[[noreturn]] void refuseToStart(const std::string& message, const std::string& vendorUrl,
                                const StartupHooks& hooks);
// "PelorinGifTemp" in the temporary folder (a folder of this user alone)
// when the program lies inside the desktop folder; otherwise, or when that
// fails, "temp" inside the program folder (made when missing).
std::string chooseWorkFolder(const AppPaths& paths, const std::string& temporaryFolder);
// Removes the folders that runs which are gone left in the WorkFolder and the
// temporary folder, then claims this run's own folder in the WorkFolder
// (`ownWorkFolder`) and one in the temporary folder for the image library's
// temporary copies and the partial outputs.
void claimRunFolders(AppPaths& paths, const std::string& temporaryFolder);
void makeProgramFolderCurrent(const AppPaths& paths);
// The image library's environment and check; ends the program (0) with a
// warning when the library stays unusable.
void setUpImageLibrary(const AppPaths& paths, const StartupHooks& hooks);
void seedRandom();
std::vector<std::string> sizePresetList();
// Decodes the transition marker of the thumbnails; when the image library
// cannot, the unusable-library warning titled "提示 - 3" and the end (0).
void loadTransitionMarker(std::string_view png = transitionMarkerPng());

// The start-up messages.
namespace startup_messages {
inline const char* const Unpack =
    N_("请先对软件压缩包进行解压缩后再启动软件。\n\n点击[确定]按钮，查看正确的解压缩方式。");
inline const char* const MissingCoder =
    N_("软件无法正常启动，可能是没有对下载的软件压缩包进行正确的解压缩。\n\n点击[确定]按钮，查看正确的解压缩方式。");
inline const char* const MissingThresholds =
    N_("缺少文件：thresholds.xml\n\n软件无法正常启动，可能是没有对下载的软件压缩包进行正确的解压缩。\n\n"
    "点击[确定]按钮，查看正确的解压缩方式。");
inline const char* const MarkerTitle = N_("提示 - 3");
inline const char* const ImageLibraryUnusable =
    N_("图像处理组件无法正常工作，软件无法启动。\n\n请重新下载软件压缩包，完整解压后再启动。");
}  // namespace startup_messages
