// A save's failure names what the user can act on: the full disk, the image
// library's cache limit, or the frame that cannot be read.
#include "image/failure_cause.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// The ull suffix makes the arithmetic 64-bit; 35 GiB would not fit into 32 bits.
constexpr uint64_t GiB = 1024ull * 1024 * 1024;

// Builds the cache state for one case with the free space known. The fixed 4 GiB memory limit is
// what appears as "内存 4.0 GiB" in the expected limit text.
CacheFigures figures(uint64_t freeBytes, uint64_t diskUsed, uint64_t diskLimit) {
  CacheFigures f;
  f.folder = "/tmp/work";
  f.freeKnown = true;
  f.freeBytes = freeBytes;
  f.diskUsed = diskUsed;
  f.diskLimit = diskLimit;
  f.memoryLimit = 4 * GiB;
  return f;
}

struct CauseCase {
  const char* name;
  std::string libraryText;
  CacheFigures figures;
  std::string expected;
};

TEST(FailureCause, NamesTheCause) {
  const std::string limit =
      "图像库的缓存已达上限（内存 4.0 GiB，磁盘 35.0 GiB，在 /tmp/work）。请减少帧数或尺寸后再试。";
  // Both the library's text and the figures can decide. With no text, 100 MiB free reads as a full
  // disk, 34 of 35 GiB used as the cache limit, and 1 of 35 GiB as neither, so the figures are
  // printed. With "No space left on device" the disk is named even at 10 GiB free. Text that fits
  // no known cause comes back unchanged.
  const CauseCase cases[] = {
      {"EmptyTextWithAFullFolder", "", figures(100ull << 20, 0, 64 * GiB),
       "磁盘空间不足：/tmp/work 只剩 100 MiB。"},
      {"LibrarySaysNoSpace", "unable to write pixel cache: No space left on device",
       figures(10 * GiB, 0, 64 * GiB),
       "磁盘空间不足：/tmp/work 只剩 10.0 GiB。unable to write pixel cache: No space left on device"},
      {"CacheExhausted", "cache resources exhausted `rec.gif'",
       figures(80 * GiB, 0, 35 * GiB), limit + "cache resources exhausted `rec.gif'"},
      {"SilentFailureAtTheDiskLimit", "", figures(80 * GiB, 34 * GiB, 35 * GiB),
       limit},
      {"OtherLibraryTextKept", "improper image header `frame'",
       figures(80 * GiB, 0, 35 * GiB), "improper image header `frame'"},
      {"SilentFailureGivesTheFigures", "", figures(80 * GiB, 1 * GiB, 35 * GiB),
       "MagickOptimizeImageLayers() failed（临时文件夹 /tmp/work 剩余 80.0 GiB，图像库磁盘缓存 "
       "1.0 GiB / 35.0 GiB）"},
  };
  for (const CauseCase& c : cases)
    EXPECT_EQ(libraryFailureCause(c.libraryText, "MagickOptimizeImageLayers()", c.figures),
              c.expected)
        << c.name;
}

// Zero free bytes would read as a full disk, so the result depends on freeKnown being checked
// first.
TEST(FailureCause, UnknownFreeSpaceIsNotAFullDisk) {
  CacheFigures f = figures(0, 0, 35 * GiB);
  f.freeKnown = false;
  EXPECT_EQ(libraryFailureCause("bad thing", "X()", f), "bad thing");
}

// A used-up quota is reported like a full disk, with the system's own reason in brackets. Other
// errors keep the plain "path: reason" form.
TEST(FailureCause, WritesNameTheFullDiskAndThePath) {
  EXPECT_EQ(writeFailureCause("/home/u/a.gif", ENOSPC),
            "磁盘空间不足，无法写入 /home/u/a.gif（No space left on device）");
  EXPECT_EQ(writeFailureCause("/home/u/a.gif", EDQUOT),
            "磁盘空间不足，无法写入 /home/u/a.gif（Disk quota exceeded）");
  EXPECT_EQ(writeFailureCause("/home/u/a.gif", EACCES), "/home/u/a.gif: Permission denied");
}

// The number is printed as passed in, so the caller has to count frames the way the user does.
TEST(FailureCause, UnreadableFrameSaysWhich) {
  EXPECT_EQ(unreadableFrameText(17, "improper image header"),
            "无法读取第 17 帧（录制的图像数据已损坏）：improper image header");
}

}  // namespace
