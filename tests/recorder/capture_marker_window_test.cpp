#include "recorder/capture_marker_window.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <cstring>

#include "recorder/frame_marker.h"

// The four edges lie just outside the area, touching it and each other, and
// together show the pattern the portal's stream is searched for: put side
// by side as on the screen, the area is found exactly where it was.
TEST(CaptureMarkerWindow, RingAroundTheAreaIsFoundWhereItWasPut) {
  CaptureMarkerWindow marker;
  const QRect area(100, 50, 200, 120);
  marker.showAround(area);
  const QRect ring = area.adjusted(-MarkerThickness, -MarkerThickness, MarkerThickness, MarkerThickness);
  QRegion covered;
  for (const auto& edge : marker.edges()) {
    EXPECT_TRUE(edge->isVisible());
    EXPECT_FALSE(edge->geometry().intersects(area));
    EXPECT_FALSE(covered.intersects(edge->geometry()));
    covered += edge->geometry();
  }
  EXPECT_EQ(covered, QRegion(ring) - QRegion(area));

  // The screen: grey, with each edge's picture where the edge lies.
  ScreenImage screen;
  screen.width = 400;
  screen.height = 240;
  screen.pixels.assign(static_cast<size_t>(screen.width) * screen.height * 4, 90);
  for (const auto& edge : marker.edges()) {
    const QImage image = edge->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(image.size(), edge->size());
    for (int y = 0; y < image.height(); ++y)
      std::memcpy(screen.pixels.data() +
                      (static_cast<size_t>(edge->y() + y) * screen.width + edge->x()) * 4,
                  image.constScanLine(y), static_cast<size_t>(image.width()) * 4);
  }
  GrabArea found;
  ASSERT_TRUE(locateMarkedArea(screen, area.width(), area.height(), found));
  EXPECT_EQ(found.x, area.x());
  EXPECT_EQ(found.y, area.y());
  EXPECT_FALSE(locateMarkedArea(screen, area.width() + 1, area.height(), found));

  marker.hide();
  for (const auto& edge : marker.edges()) EXPECT_FALSE(edge->isVisible());
}
