/*
 * Checks how many worker threads are used and how OrderedWork spreads items over them. Workers
 * compute items ahead of the caller, who takes the results one by one in index order; a window
 * bounds how far ahead they run, and a halt callback stops new items from starting.
 */
#include "common/worker_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "common/ordered_work.h"

TEST(WorkerThreads, MachineCountCappedByTheVariable) {
  // The cap can only lower the count: 8 on a machine of 2 gives 2. A cap that is not a whole
  // positive number is ignored, and an unknown machine count of 0 becomes 1, whatever the cap.
  struct Case { unsigned hardware; const char* cap; int expected; };
  for (const Case& c : {Case{15, nullptr, 15}, Case{15, "", 15}, Case{15, "4", 4}, Case{2, "8", 2},
                        Case{15, "0", 15}, Case{15, "-3", 15}, Case{15, "4x", 15},
                        Case{0, nullptr, 1}, Case{0, "6", 1}})
    EXPECT_EQ(workerThreadCount(c.hardware, c.cap), c.expected)
        << c.hardware << " " << (c.cap ? c.cap : "(unset)");
}

TEST(OrderedWork, HandsItemsBackInOrderOnAnyThreadCount) {
  for (int threads : {1, 2, 7}) {
    OrderedWork<std::string> work(50, threads, [](int i) { return std::to_string(i * i); },
                                  [] { return false; });
    for (int i = 0; i < 50; ++i) {
      std::optional<std::string> item = work.take(i);
      ASSERT_TRUE(item.has_value()) << threads;
      EXPECT_EQ(*item, std::to_string(i * i)) << threads;
    }
  }
}

TEST(OrderedWork, StartsNoItemAfterAHaltAndStaysWithinItsWindow) {
  for (int threads : {1, 4}) {
    std::atomic<bool> halt{false};
    // Atomic because the item function may run on several threads at once.
    std::atomic<int> started{0};
    std::atomic<int> highest{-1};
    OrderedWork<int> work(
        1000, threads,
        [&](int i) {
          ++started;
          // Raises the maximum without a lock. A failed exchange reloads seen, so the loop ends
          // once this thread has stored i or another has stored something higher.
          int seen = highest.load();
          while (i > seen && !highest.compare_exchange_weak(seen, i)) {}
          return i;
        },
        [&] { return halt.load(); });
    // An empty result becomes -1, which equals no index and so fails the check.
    for (int i = 0; i < 10; ++i) ASSERT_EQ(work.take(i).value_or(-1), i) << threads;
    // Never more than two items a thread ahead of the one taken.
    EXPECT_LT(highest.load(), 10 + 2 * threads) << threads;
    halt = true;
    // Read after the halt is raised and compared again after finish, so an item started in between
    // shows as a higher count.
    const int before = started.load();
    int handed = 0;
    for (int i = 10; i < 1000 && work.take(i); ++i) ++handed;
    EXPECT_LE(handed, 2 * threads) << threads;  // only what was under way
    work.finish();
    EXPECT_EQ(started.load(), before) << threads;
  }
}
