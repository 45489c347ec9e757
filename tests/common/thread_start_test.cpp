/*
 * Checks that a failed thread start shows its notice and then ends the process.
 */
#include "common/thread_start.h"

#include <cstdio>
#include <gtest/gtest.h>

#include "support/recording_services.h"

namespace {
// The exit test runs its statement in a child process, whose records are lost when it ends. Its
// standard error is what the test can match, so each message is printed there too.
class PrintingServices : public RecordingServices {
public:
  int showMessage(const MessageRequest& request) override {
    std::fprintf(stderr, "[%s|%d] %s\n", request.title.c_str(), static_cast<int>(request.icon),
                 request.text.c_str());
    return RecordingServices::showMessage(request);
  }
};
}  // namespace

// An exit status keeps eight bits, so -1 arrives as 255.
TEST(ThreadStart, ReportsWithTheNoticeTitleAndEndsWithMinusOne) {
  EXPECT_EXIT(
      {
        PrintingServices services;
        threadStartFailed();
      },
      ::testing::ExitedWithCode(255), "\\[提示\\|3\\] 启动线程失败");
}
