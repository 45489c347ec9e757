#include "recorder/capture_marker_window.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <cstring>

#include "recorder/frame_marker.h"

namespace {

ScreenImage pictureOf(const QImage& shown) {
  const QImage image = shown.convertToFormat(QImage::Format_RGB32);
  ScreenImage picture;
  picture.width = image.width();
  picture.height = image.height();
  picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height * 4);
  for (int y = 0; y < image.height(); ++y)
    std::memcpy(picture.pixels.data() + static_cast<size_t>(y) * picture.width * 4, image.constScanLine(y),
                static_cast<size_t>(picture.width) * 4);
  return picture;
}

}  // namespace

// The ring lies just outside the area, only the ring belongs to the window,
// and the pattern it shows is the one the portal's stream is searched for.
TEST(CaptureMarkerWindow, RingAroundTheAreaIsFoundWhereItWasPut) {
  CaptureMarkerWindow marker;
  const QRect area(100, 50, 200, 120);
  marker.showAround(area);
  EXPECT_EQ(marker.geometry(), area.adjusted(-MarkerThickness, -MarkerThickness, MarkerThickness,
                                             MarkerThickness));
  EXPECT_TRUE(marker.mask().contains(QPoint(0, 0)));
  EXPECT_TRUE(marker.mask().contains(QPoint(MarkerThickness - 1, 60)));
  EXPECT_FALSE(marker.mask().contains(QPoint(MarkerThickness, MarkerThickness)));
  EXPECT_FALSE(marker.mask().contains(QPoint(100, 60)));

  const ScreenImage picture = pictureOf(marker.grab().toImage());
  GrabArea found;
  ASSERT_TRUE(locateMarkedArea(picture, area.width(), area.height(), found));
  EXPECT_EQ(found.x, MarkerThickness);
  EXPECT_EQ(found.y, MarkerThickness);
  EXPECT_FALSE(locateMarkedArea(picture, area.width() + 1, area.height(), found));
}
