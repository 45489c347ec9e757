#include "recorder/capture_marker_window.h"

#include <QImage>
#include <QPainter>
#include <QRegion>

#include "recorder/frame_marker.h"

CaptureMarkerWindow::CaptureMarkerWindow()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowTransparentForInput | Qt::X11BypassWindowManagerHint |
                           Qt::WindowDoesNotAcceptFocus) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CaptureMarkerWindow::showAround(const QRect& area) {
  const QRect outer = area.adjusted(-MarkerThickness, -MarkerThickness, MarkerThickness, MarkerThickness);
  setGeometry(outer);
  // Only the ring is part of the window: the area itself stays see-through.
  setMask(QRegion(0, 0, outer.width(), outer.height()) -
          QRegion(MarkerThickness, MarkerThickness, area.width(), area.height()));
  show();
  raise();
}

void CaptureMarkerWindow::paintEvent(QPaintEvent*) {
  ScreenImage picture;
  picture.width = width();
  picture.height = height();
  picture.pixels.assign(static_cast<size_t>(picture.width) * picture.height * 4, 255);
  drawFrameMarker({MarkerThickness, MarkerThickness, width() - 2 * MarkerThickness,
                   height() - 2 * MarkerThickness},
                  0, 0, picture);
  QPainter(this).drawImage(0, 0, QImage(picture.pixels.data(), picture.width, picture.height,
                                        QImage::Format_RGB32));
}
