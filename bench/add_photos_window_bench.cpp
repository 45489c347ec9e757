// Adding 200 photographs of 12 megapixels through the main window's add
// command: the total time, and the longest time the user-interface thread
// went without returning to its event loop (a timer that fires every
// millisecond measures the gaps). The photographs are made first, in
// parallel, as JPEGs of 4000 x 3000.
#include <unistd.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/settings.h"
#include "app/startup.h"
#include "common/command_ids.h"
#include "image/magick_environment.h"
#include "image/wand.h"
#include "platform/file_dialogs.h"
#include "ui/frame_commands_qt.h"
#include "ui/gui_services_qt.h"
#include "ui/main_window.h"

namespace {
constexpr int PhotoCount = 200;
constexpr int Width = 4000, Height = 3000;

std::string makeFolder() {
  char pattern[] = "/tmp/pelorin-bench-XXXXXX";
  if (!mkdtemp(pattern)) std::exit(1);
  return pattern;
}

// Two grainy base pictures (a day and a dusk sky); every photograph is one
// of them shifted by its own amount, so no two files are alike.
WandPtr basePicture(int kind) {
  WandPtr wand = newWand();
  std::string sky = kind ? "gradient:#3f7fcf-#e8f2fa" : "gradient:#2a2a6a-#f0a050";
  // The program's policy decodes only its own formats: the tool draws the sky.
  const std::string file =
      "/tmp/pelorin-bench-sky-" + std::to_string(getpid()) + "-" + std::to_string(kind) + ".png";
  const std::string make = "env -u MAGICK_CONFIGURE_PATH convert -size " + std::to_string(Width) +
                           "x" + std::to_string(Height) + " '" + sky + "' '" + file + "'";
  if (std::system(make.c_str()) == 0) MagickReadImage(wand.get(), file.c_str());
  std::remove(file.c_str());
  MagickAddNoiseImage(wand.get(), GaussianNoise);
  return wand;
}

std::vector<std::string> makePhotos(const std::string& folder) {
  std::vector<std::string> paths;
  for (int i = 0; i < PhotoCount; ++i) paths.push_back(folder + "/photo" + std::to_string(1000 + i) + ".jpg");
  WandPtr bases[2] = {basePicture(0), basePicture(1)};
  unsigned workers = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w)
    threads.emplace_back([&, w] {
      for (size_t i = w; i < paths.size(); i += workers) {
        WandPtr photo(CloneMagickWand(bases[i % 2].get()));
        MagickRollImage(photo.get(), static_cast<ssize_t>(i) * 37, static_cast<ssize_t>(i) * 11);
        MagickSetImageCompressionQuality(photo.get(), 88);
        MagickSetImageFormat(photo.get(), "JPEG");
        MagickWriteImage(photo.get(), paths[i].c_str());
      }
    });
  for (std::thread& thread : threads) thread.join();
  return paths;
}

struct ChosenFiles : FileDialogs {
  std::string folder;
  std::vector<std::string> names;
  bool askSaveFile(const FileDialogRequest&, std::string&, int&) override { return false; }
  bool askOpenFile(const FileDialogRequest&, std::string&) override { return false; }
  bool askOpenFiles(const FileDialogRequest&, std::string& f, std::vector<std::string>& n) override {
    f = folder;
    n = names;
    return true;
  }
};
}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string folder = makeFolder();
  setenv("PELORIN_GIF_CONFIG_DIR", (folder + "/settings").c_str(), 1);
  setenv("HOME", folder.c_str(), 1);
  QApplication app(argc, argv);
  startMagick();

  QElapsedTimer making;
  making.start();
  std::vector<std::string> paths = makePhotos(folder);
  std::printf("made %d JPEGs of %dx%d in %.1f s\n", PhotoCount, Width, Height, making.elapsed() / 1000.0);

  StartupRecord record;
  record.paths.executableFolder = record.paths.programFolder = folder;
  record.paths.workFolder = folder + "/temp";
  record.paths.desktopFolder = folder;
  appPaths() = record.paths;
  loadSettings(record.settings, record.output);
  record.sizePresetList = sizePresetList();
  GuiServices services;
  services.setMessageHandler([](const MessageRequest&) { return static_cast<int>(ResultOk); });
  ChosenFiles dialogs;
  dialogs.folder = folder;
  for (const std::string& path : paths) dialogs.names.push_back(path.substr(folder.size() + 1));
  setFileDialogs(&dialogs);
  MainWindow window(record);
  services.setWindow(&window);
  installFrameCommands(window);
  window.show();
  app.processEvents();

  // The gaps between two turns of the event loop while the add runs.
  QElapsedTimer clock;
  qint64 last = 0, longest = 0;
  int turns = 0;
  QTimer ticker;
  ticker.setInterval(1);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    qint64 now = clock.nsecsElapsed();
    longest = std::max(longest, now - last);
    last = now;
    ++turns;
  });
  clock.start();
  ticker.start();
  window.runCommand(cmd::AddImages);
  qint64 total = clock.nsecsElapsed();
  longest = std::max(longest, total - last);
  ticker.stop();

  std::printf("added %d of %d photographs through the window in %.2f s (%.1f ms each)\n",
              record.frames.count(), PhotoCount, total / 1e9, total / 1e6 / PhotoCount);
  std::printf("longest gap between two event-loop turns: %.1f ms (%d turns)\n", longest / 1e6, turns);
  std::printf("status: %s | %s\n", window.statusText(0).toStdString().c_str(),
              window.statusText(2).toStdString().c_str());
  std::string cleanup = "rm -rf '" + folder + "'";
  return std::system(cleanup.c_str()) == 0 && record.frames.count() == PhotoCount ? 0 : 1;
}
