// A window job whose worker thread cannot start: "启动线程失败" with the
// title "提示" and the error icon, then the program ends with -1.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdio>

#include "support_gui/window_fixture.h"
#include "ui/background_job_qt.h"
#include "ui/gui_services_qt.h"
#include "ui/main_window.h"

namespace {
// A default thread stack larger than any address space: no thread starts.
void refuseNewThreads() {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, size_t{1} << 46);
  pthread_setattr_default_np(&attributes);
  pthread_attr_destroy(&attributes);
}
}  // namespace

TEST(BackgroundJob, AWorkerThatCannotStartIsReportedAndEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        WindowFixture fixture;
        fixture.services->setMessageHandler([](const MessageRequest& request) {
          std::fprintf(stderr, "[%s|%d] %s\n", request.title.c_str(), static_cast<int>(request.icon),
                       request.text.c_str());
          return 1;
        });
        refuseNewThreads();
        bool ran = false;
        runWindowJob(*fixture.window, [&ran] { ran = true; });
        std::fprintf(stderr, "the job ran: %d\n", ran);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(255), "\\[提示\\|3\\] 启动线程失败");
}
