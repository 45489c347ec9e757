// The ring drawn around the capture area while a recording reads the
// desktop portal's stream: the frame pattern the stream is searched for, so
// the area found is the one the user sees marked. Four thin windows, one an
// edge, so nothing covers the area even where window shapes are not honoured
// (XWayland draws a shaped-out part black).
#pragma once

#include <QRect>
#include <QWidget>
#include <array>
#include <memory>

class CaptureMarkerWindow {
public:
  CaptureMarkerWindow();
  ~CaptureMarkerWindow();
  CaptureMarkerWindow(const CaptureMarkerWindow&) = delete;
  CaptureMarkerWindow& operator=(const CaptureMarkerWindow&) = delete;

  // Shows the ring just outside `area` (global coordinates).
  void showAround(const QRect& area);
  void hide();
  // The edges' windows: top, bottom, left, right.
  const std::array<std::unique_ptr<QWidget>, 4>& edges() const { return edges_; }

private:
  std::array<std::unique_ptr<QWidget>, 4> edges_;
};
