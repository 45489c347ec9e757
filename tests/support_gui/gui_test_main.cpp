// The main of every widget test program: one QApplication for the whole run,
// offscreen unless the environment chose a platform (a test that needs a real
// X server starts its own program under xvfb).
#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace {
// Without XDG_RUNTIME_DIR Qt makes "runtime-USER" in the temporary folder
// and leaves it there: the run gets a folder of its own, removed at the end
// (programs the tests start inherit it).
std::string runtimeFolder;

void removeRuntimeFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(runtimeFolder, ignored);
}

void giveRuntimeFolder() {
  if (std::getenv("XDG_RUNTIME_DIR")) return;
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/pelorin-runtime-XXXXXX";
  if (!::mkdtemp(pattern.data())) return;
  runtimeFolder = pattern;
  setenv("XDG_RUNTIME_DIR", runtimeFolder.c_str(), 1);
  std::atexit(removeRuntimeFolder);
}
}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  giveRuntimeFolder();
  QApplication app(argc, argv);
  // The program's artwork (toolbar icons, hint, markers) lives in the GUI
  // library's resources, which a static library does not register itself.
  Q_INIT_RESOURCE(artwork);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
