/*
 * Draws the marker ring as four borderless, click-through top-level widgets, one for each edge.
 * showAround grows the area by the marker's thickness, cuts that ring into strips that do not
 * overlap, and hands each widget the whole ring together with its own strip. When painting, a
 * widget has drawFrameMarker draw the full pattern relative to its own position and keeps what
 * falls inside it, so the dashes run on from strip to strip as one ring.
 */
#include "recorder/capture_marker_window.h"

#include <QImage>
#include <QPainter>

#include "recorder/frame_marker.h"

namespace {

// One edge of the ring: its part of the pattern, placed by where it lies in
// the whole ring.
class MarkerEdge : public QWidget {
public:
  MarkerEdge()
      : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                             Qt::WindowTransparentForInput | Qt::X11BypassWindowManagerHint |
                             Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

  void place(const QRect& ring, const QRect& part) {
    ring_ = ring;
    setGeometry(part);
    update();
  }

protected:
  void paintEvent(QPaintEvent*) override {
    ScreenImage picture;
    picture.width = width();
    picture.height = height();
    picture.pixels.assign(static_cast<size_t>(picture.width) * picture.height * 4, 255);
    const GrabArea inside{ring_.x() + MarkerThickness, ring_.y() + MarkerThickness,
                          ring_.width() - 2 * MarkerThickness, ring_.height() - 2 * MarkerThickness};
    drawFrameMarker(inside, x(), y(), picture);
    // The QImage wraps the pixel buffer without copying it, so picture has to live until the
    // drawing is done.
    QPainter(this).drawImage(0, 0, QImage(picture.pixels.data(), picture.width, picture.height,
                                          QImage::Format_RGB32));
  }

private:
  QRect ring_;
};

}  // namespace

CaptureMarkerWindow::CaptureMarkerWindow() {
  for (std::unique_ptr<QWidget>& edge : edges_) edge = std::make_unique<MarkerEdge>();
}

CaptureMarkerWindow::~CaptureMarkerWindow() = default;

void CaptureMarkerWindow::showAround(const QRect& area) {
  const int t = MarkerThickness;
  const QRect ring = area.adjusted(-t, -t, t, t);
  // The side strips take the area's height, which leaves the corners to the top and bottom.
  // QRect::bottom() is y + height - 1, hence the + 1: for an area at y 100 with height 100,
  // bottom() is 202 and the lower strip starts at 200.
  const QRect parts[4] = {
      {ring.x(), ring.y(), ring.width(), t},
      {ring.x(), ring.bottom() + 1 - t, ring.width(), t},
      {ring.x(), area.y(), t, area.height()},
      {ring.right() + 1 - t, area.y(), t, area.height()},
  };
  for (size_t i = 0; i < edges_.size(); ++i) {
    static_cast<MarkerEdge*>(edges_[i].get())->place(ring, parts[i]);
    edges_[i]->show();
    edges_[i]->raise();
  }
}

void CaptureMarkerWindow::hide() {
  for (std::unique_ptr<QWidget>& edge : edges_) edge->hide();
}
