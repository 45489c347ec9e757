// The main of every widget test program: one QApplication for the whole run,
// offscreen unless the environment chose a platform (a test that needs a real
// X server starts its own program under xvfb).
#include <QApplication>
#include <cstdlib>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  // The program's artwork (toolbar icons, hint, markers) lives in the GUI
  // library's resources, which a static library does not register itself.
  Q_INIT_RESOURCE(artwork);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
