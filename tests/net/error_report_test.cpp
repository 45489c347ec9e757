// Error reports and the system values they carry.
#include <sys/utsname.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <cstring>

#include <gtest/gtest.h>

#include "common/text.h"
#include "net/error_report.h"
#include "net/http_client.h"
#include "net/vendor.h"
#include "net_test_helpers.h"
#include "platform/system_info.h"
#include "support/local_http_server.h"

namespace {
// Checks the values that go into an error report and the way reports are sent. The system tests
// compare kernel release parsing and the processor description with fixed strings and with uname.
// The report tests point the global vendor URL at a local server and then compare the request
// paths it recorded. reportErrorNow has delivered its request when it returns, while reportError
// hands over to a background worker, so tests of the latter poll the server before they look at
// its requests.
LocalHttpServer::Handler answerOk() {
  return [](ServerConnection& c) {
    while (c.readRequest())
      if (!c.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")) return;
  };
}

class ErrorReportTest : public ::testing::Test {
protected:
  void SetUp() override { socket_pool_init(); }
  // The vendor URL is global and outlives the test's server, so it is cleared before the next test
  // can report to a port that is gone.
  void TearDown() override { setVendorUrl(""); }
};

TEST(SystemInfo, ReadsTheKernelReleaseAsThreeNumbers) {
  const std::tuple<const char*, unsigned, unsigned, unsigned> cases[] = {
      {"6.1.0-13-amd64", 6, 1, 0},
      {"5.15.90.1-microsoft-standard-WSL2", 5, 15, 90},
      {"4.19", 4, 19, 0},
      {"6", 6, 0, 0},
      {"weird", 0, 0, 0},
  };
  for (const auto& [release, major, minor, build] : cases) {
    // No row expects 9, so a parser that leaves an output unwritten fails the comparison.
    unsigned a = 9, b = 9, c = 9;
    parseKernelRelease(release, a, b, c);
    EXPECT_EQ(a, major) << release;
    EXPECT_EQ(b, minor) << release;
    EXPECT_EQ(c, build) << release;
  }
}

TEST(SystemInfo, DescribesTheProcessorWithTheMachineNameFirst) {
  utsname name{};
  ASSERT_EQ(uname(&name), 0);
  std::string description = processorDescription();
  // rfind with position 0 can match at the start alone, which makes it a prefix test. The machine
  // name may itself contain "-", so the count below adds its dashes to the three separators.
  EXPECT_EQ(description.rfind(std::string(name.machine) + "-", 0), 0u) << description;
  // machine-revision-level-count
  EXPECT_EQ(std::count(description.begin(), description.end(), '-'),
            std::count(name.machine, name.machine + std::strlen(name.machine), '-') + 3);
}

TEST_F(ErrorReportTest, WithoutAVendorThereIsNoReport) {
  setVendorUrl("");
  EXPECT_EQ(errorReportUrl("AppCrash", "x"), "");
  reportError("AppCrash", "x");  // returns at once and sends nothing
}

TEST_F(ErrorReportTest, SendsTheValuesFormEncoded) {
  LocalHttpServer server(answerOk());
  setVendorUrl(server.url("/"));  // the trailing "/" is dropped
  reportErrorNow("validateImageMagick", "缺少文件 a&b\r\nfolder: /x");
  std::vector<ReceivedRequest> requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  unsigned major, minor, build;
  getWindowsVersion(major, minor, build);
  std::string cpu = *urlEncode(processorDescription().c_str(), processorDescription().size());
  // A space becomes "+", "&" becomes %26 and CRLF becomes %0D%0A; the first Chinese character
  // becomes its three UTF-8 bytes, %E7%BC%BA. An unescaped "&" would end the text value after "a".
  EXPECT_EQ(requests[0].path,
            format("/report_error.asp?major=%u&minor=%u&build=%u&cpu=%s", major, minor, build,
                   cpu.c_str()) +
                "&label=validateImageMagick"
                "&text=%E7%BC%BA%E5%B0%91%E6%96%87%E4%BB%B6+a%26b%0D%0Afolder%3A+%2Fx&v=6.2");
  EXPECT_NE(requests[0].head.find("Connection: keep-alive"), std::string::npos);
}

TEST_F(ErrorReportTest, ReportErrorReturnsAtOnceAndSendsInTheBackground) {
  LocalHttpServer server(answerOk());
  setVendorUrl(server.url(""));
  reportError("addItemToListView", "one");
  reportError("insertItemToListView", "two");
  ASSERT_TRUE(waitFor([&] { return server.requests().size() == 2; }));
  std::vector<ReceivedRequest> requests = server.requests();
  // The "&" after the value pins its end, so a longer text would not match. The indexes also
  // require first-in, first-out sending.
  EXPECT_NE(requests[0].path.find("label=addItemToListView&text=one&"), std::string::npos);
  EXPECT_NE(requests[1].path.find("label=insertItemToListView&text=two&"), std::string::npos);
}

// While the worker is busy, at most 32 reports wait; later ones are dropped.
TEST_F(ErrorReportTest, AtMost32ReportsWaitForTheWorker) {
  // The promise, future and counter are declared before the server because its handler refers to
  // them and they must outlive it.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> seen{0};
  LocalHttpServer server([&](ServerConnection& c) {
    while (c.readRequest()) {
      // Bounded, so that a failed assertion below cannot leave the server hanging.
      if (++seen == 1) released.wait_for(std::chrono::seconds(30));
      if (!c.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")) return;
    }
  });
  setVendorUrl(server.url(""));
  reportError("busy", "0");
  // Once the server has seen "busy", the worker has taken it off the queue, so it uses none of the
  // 32 waiting places.
  ASSERT_TRUE(waitFor([&] { return seen == 1; }));
  // Reports 1 to 32 fill the queue; 33 to 40 find it full.
  for (int i = 1; i <= 40; ++i) reportError("queued", std::to_string(i));
  release.set_value();
  ASSERT_TRUE(waitFor([&] { return server.requests().size() >= 33; }));
  // Reports go out in order: had more been kept, they would come before this.
  reportError("after", "x");
  ASSERT_TRUE(waitFor([&] { return server.requests().size() >= 34; }));
  std::vector<ReceivedRequest> requests = server.requests();
  // One busy report, 32 queued ones and "after" make 34. "busy" is at index 0, so queued report i
  // is at index i and "after" is at 33.
  ASSERT_EQ(requests.size(), 34u);
  EXPECT_NE(requests[32].path.find("label=queued&text=32&"), std::string::npos);
  EXPECT_NE(requests[33].path.find("label=after&text=x&"), std::string::npos);
}

TEST_F(ErrorReportTest, AFailedReportIsSilent) {
  // The handler keeps the connection open, so it is the 500 status, not a lost connection, that
  // makes the attempt fail.
  LocalHttpServer server([](ServerConnection& c) {
    while (c.readRequest())
      if (!c.send("HTTP/1.1 500 No\r\nContent-Length: 0\r\n\r\n")) return;
  });
  setVendorUrl(server.url(""));
  reportErrorNow("AppCrash", "x");
  // The keep-alive attempt and its retry; nothing else happens.
  EXPECT_EQ(server.requests().size(), 2u);
}
}  // namespace
