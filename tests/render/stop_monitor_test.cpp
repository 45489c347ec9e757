/*
 * Hands the image library two long jobs, a colour reduction and a GIF encoding, with a StopFlag
 * tied to the wand by endOnStop. Each job runs once with the flag at 0 and once at 1. The flag is
 * set before the job begins, so the outcome does not depend on timing.
 */
#include "image/stop_monitor.h"

#include <gtest/gtest.h>

#include <string>

#include "common/text.h"
#include "image/wand.h"
#include "support/image_fixtures.h"

namespace {

// A picture of many colours, so that reducing them is real work.
WandPtr manyColours(const std::string& folder) {
  const std::string path = folder + "/plasma.png";
  EXPECT_TRUE(runConvert(format("-size 400x300 -seed 3 plasma:fractal '%s'", path.c_str())));
  WandPtr wand = newWand();
  EXPECT_EQ(MagickReadImage(wand.get(), path.c_str()), MagickTrue);
  return wand;
}

size_t colours(MagickWand* wand) { return MagickGetImageColors(wand); }

}  // namespace

TEST(StopMonitor, AStopEndsTheLibrarysColourReduction) {
  startMagickForTests();
  const std::string folder = makeTestFolder();
  struct Case { const char* name; int stopped; bool reduced; };
  for (const Case& c : {Case{"not stopped", 0, true}, Case{"stopped", 1, false}}) {
    WandPtr wand = manyColours(folder);
    // With 16 colours or fewer to begin with, the count below would look reduced even after a
    // stopped run.
    ASSERT_GT(colours(wand.get()), 256u);
    StopFlag stop{c.stopped};
    endOnStop(wand.get(), stop);
    const MagickBooleanType done =
        MagickQuantizeImage(wand.get(), 16, MagickGetImageColorspace(wand.get()), 0, MagickFalse, MagickFalse);
    EXPECT_EQ(done == MagickTrue, c.reduced) << c.name;
    EXPECT_EQ(colours(wand.get()) <= 16, c.reduced) << c.name;
  }
}

TEST(StopMonitor, AStopEndsTheEncodingOfAFrame) {
  startMagickForTests();
  const std::string folder = makeTestFolder();
  for (int stopped : {0, 1}) {
    WandPtr wand = manyColours(folder);
    StopFlag stop{stopped};
    endOnStop(wand.get(), stop);
    MagickSetImageFormat(wand.get(), "GIF");
    size_t length = 0;
    unsigned char* blob = MagickGetImageBlob(wand.get(), &length);
    // A stopped encoding may give a null blob or one of length zero; either counts as no picture.
    EXPECT_EQ(blob != nullptr && length > 0, stopped == 0) << stopped;
    if (blob) MagickRelinquishMemory(blob);
  }
}
