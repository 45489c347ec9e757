#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "recorder/colour_window.h"
#include "recorder/global_keys.h"

namespace {

bool waitFor(const std::atomic<int>& value, int expected) {
  for (int i = 0; i < 100 && value.load() != expected; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return value.load() == expected;
}

// F8 and F9 reach the grab whichever window has the focus; F8 only when it
// is wanted. A second program cannot take keys that are already held.
TEST(GlobalKeys, GrabsF8AndF9ForTheWholeDesktop) {
  if (!haveXServer()) GTEST_SKIP() << "needs an X server";
  std::atomic<int> f8{0}, f9{0};
  std::atomic<bool> wanted{false};
  GlobalKeys keys;
  GlobalKeys::Handlers handlers;
  handlers.takeF8 = [&] { return wanted.load(); };
  handlers.f8 = [&] { ++f8; };
  handlers.f9 = [&] { ++f9; };
  ASSERT_TRUE(keys.start(handlers));

  GlobalKeys other;
  EXPECT_FALSE(other.start(GlobalKeys::Handlers{}));

  ASSERT_EQ(std::system("xdotool key F9"), 0);
  EXPECT_TRUE(waitFor(f9, 1));
  ASSERT_EQ(std::system("xdotool key F8"), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(f8.load(), 0);  // not wanted: handed on
  wanted = true;
  ASSERT_EQ(std::system("xdotool key F8"), 0);
  EXPECT_TRUE(waitFor(f8, 1));

  // Once released, another program may take them.
  keys.stop();
  EXPECT_TRUE(other.start(GlobalKeys::Handlers{}));
}

}  // namespace
