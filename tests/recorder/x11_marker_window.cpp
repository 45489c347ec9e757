// The recorder's ring around a capture area, shown through X11 (XWayland on
// the Wayland test desktop) as the recorder shows it while recording
// through the desktop portal.
//   x11_marker_window X Y WIDTH HEIGHT
#include <QApplication>
#include <cstdlib>

#include "recorder/capture_marker_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 5) return 2;
  CaptureMarkerWindow marker;
  marker.showAround(QRect(std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4])));
  return app.exec();
}
