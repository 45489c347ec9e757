// The ring drawn around the capture area while a recording reads the
// desktop portal's stream: the frame pattern the stream is searched for, so
// the area found is the one the user sees marked.
#pragma once

#include <QWidget>

class CaptureMarkerWindow : public QWidget {
public:
  CaptureMarkerWindow();
  // Shows the ring just outside `area` (global coordinates).
  void showAround(const QRect& area);

protected:
  void paintEvent(QPaintEvent*) override;
};
