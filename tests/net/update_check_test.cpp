// The update check: answer fields, the margin rule, the actions on the
// update flag, against a server on 127.0.0.1.
#include <clocale>
#include <cstdlib>
#include <future>
#include <limits>

#include <gtest/gtest.h>

#include "common/text.h"
#include "net/crash_report.h"
#include "net/error_report.h"
#include "net/http_client.h"
#include "net/update_check.h"
#include "net/vendor.h"
#include "platform/system_info.h"
#include "net_test_helpers.h"
#include "platform/file_helpers.h"
#include "render/output_settings.h"
#include "support/local_http_server.h"
#include "support/recording_services.h"

namespace {
// Starts from the struct's own default values, so these tests follow the defaults when they
// change. The tests use it both as the known defaults and as the margins of a user who changed
// nothing.
const CaptionMargins BuiltIn{};
const CaptionMargins Offered{0.1f, 0.05f, 0.05f, 0.05f, 0.05f};

// Compares the floats exactly, with no tolerance. The margin rule itself treats nearly equal
// values as equal, so a tolerant check here could not tell a margin that was left alone from one
// replaced by a close neighbour.
bool same(const CaptionMargins& a, const CaptionMargins& b) {
  return a.centerBottom == b.centerBottom && a.left == b.left && a.right == b.right &&
         a.top == b.top && a.bottom == b.bottom;
}

// An answer with `flag` in field 0 and `margins` in fields 17 to 21.
std::string answer(const std::string& flag, const std::string& margins) {
  // Fields 1 to 16 are filler, which puts the first margin in field 17. With `margins` empty the
  // body ends at field 16, so the answer has a flag and no margin fields.
  std::string body = flag;
  for (int i = 1; i <= 16; ++i) body += "^" + std::to_string(i);
  return margins.empty() ? body : body + "^" + margins;
}

// 10 MB of separators once made millions of strings (563 MB at peak); only
// the fields that matter are read now, and the answer is the same.
TEST(ParseUpdateAnswer, BodyOfSeparatorsIsReadWithoutAFieldEach) {
  // 10 << 20 is 10,485,760 carets. Fields 17 to 21 therefore exist but are empty, which is why
  // `hasMarginFields` is true while `margins` holds nothing.
  UpdateAnswer a = parseUpdateAnswer(std::string(10 << 20, '^'));
  EXPECT_EQ(a.flag, "");
  EXPECT_TRUE(a.hasMarginFields);
  EXPECT_FALSE(a.margins);
  // The caret straight after the last margin closes field 21, so the long tail adds only later
  // fields and must not spoil the five numbers.
  UpdateAnswer b = parseUpdateAnswer(answer("false", "0.1^0.05^0.05^0.05^0.05") +
                                     std::string(10 << 20, '^'));
  EXPECT_EQ(b.flag, "false");
  ASSERT_TRUE(b.margins);
  EXPECT_TRUE(same(*b.margins, Offered));
  // A first field of 10 MB is kept only as far as any flag could reach.
  EXPECT_EQ(parseUpdateAnswer(std::string(10 << 20, 'x')).flag.size(), 256u);
}

TEST(ParseUpdateAnswer, ReadsTheFlagAndTheMarginFields) {
  UpdateAnswer a = parseUpdateAnswer(answer("true", "0.1^0.05^0.05^0.05^0.05"));
  EXPECT_EQ(a.flag, "true");
  ASSERT_TRUE(a.margins);
  EXPECT_TRUE(same(*a.margins, Offered));

  UpdateAnswer onlyFlag = parseUpdateAnswer("must");
  EXPECT_EQ(onlyFlag.flag, "must");
  EXPECT_FALSE(onlyFlag.hasMarginFields);
  EXPECT_FALSE(onlyFlag.margins);

  // Empty fields count: 21 carets give 22 fields.
  UpdateAnswer empties = parseUpdateAnswer(std::string(21, '^'));
  EXPECT_EQ(empties.flag, "");
  EXPECT_TRUE(empties.hasMarginFields);
  EXPECT_FALSE(empties.margins);

  // Four margins end the answer at field 20, one short of the set, so it counts as having no
  // margin fields at all.
  UpdateAnswer tooShort = parseUpdateAnswer(answer("false", "0.1^0.05^0.05^0.05"));
  EXPECT_FALSE(tooShort.hasMarginFields);

  // `hasMarginFields` tells only that the fields are there; one that is not a number leaves
  // `margins` empty as a whole, with no partial set.
  UpdateAnswer malformed = parseUpdateAnswer(answer("false", "0.1^0.05^abc^0.05^0.05"));
  EXPECT_TRUE(malformed.hasMarginFields);
  EXPECT_FALSE(malformed.margins);

  // The C conversion functions accept these words as numbers, so a successful conversion is not
  // enough: the value must also be finite.
  for (const char* odd : {"inf", "nan", "-inf"}) {
    UpdateAnswer notFinite = parseUpdateAnswer(answer("false", std::string("0.1^0.05^") + odd + "^0.05^0.05"));
    EXPECT_TRUE(notFinite.hasMarginFields) << odd;
    EXPECT_FALSE(notFinite.margins) << odd;
  }

  // The flag comes back in the spelling it was sent in; the parser does not fold its case.
  EXPECT_EQ(parseUpdateAnswer("TRUE^x").flag, "TRUE");
}

TEST(MarginRule, Cases) {
  struct Case {
    const char* name;
    CaptionMargins offered;
    CaptionMargins current;
    MarginRuleResult result;
    CaptionMargins knownAfter;
    CaptionMargins currentAfter;
  };
  // Stands for a margin the user chose. One such field is enough to keep all five current margins,
  // while the known defaults still move to the offer.
  CaptionMargins userLeft = BuiltIn;
  userLeft.left = 0.08f;
  CaptionMargins userFromDialog = BuiltIn;  // 15 % stored as 1500, loaded as 0.150001
  // The trip through a stored whole number shifts the float by far less than 1/10000. An exact
  // comparison would take it for the user's own choice and never replace it.
  userFromDialog.centerBottom = 0.150001f;
  CaptionMargins offeredHalf = Offered;
  // 0.5 and 0 are both outside the accepted range, and a single bad field cancels the whole offer,
  // including its four good values.
  offeredHalf.top = 0.5f;
  CaptionMargins offeredZero = Offered;
  offeredZero.centerBottom = 0.0f;
  // Rounding to four places would make 0.15009 into 0.1501, and cutting off would make 0.05996
  // into 0.0599. Neither matches defaults of about 0.15 and 0.06, so the comparison has to be on
  // the difference, which stays below 0.0001.
  CaptionMargins nearlyDefaults{0.15009f, 0.06004f, 0.05996f, 0.06001f, 0.06f};
  CaptionMargins offeredHuge = Offered;
  // Scaled to 1/10000 units this no longer fits an int, and such a conversion is undefined in C++,
  // so the range has to be tested on the float.
  offeredHuge.centerBottom = 1e30f;
  CaptionMargins offeredInfinite = Offered;
  // The bad value sits in `right`, not in the first member, so a check of `centerBottom` alone
  // would miss it.
  offeredInfinite.right = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {"same defaults", BuiltIn, BuiltIn, MarginRuleResult::SameDefaults, BuiltIn, BuiltIn},
      {"equal at 1/10000", nearlyDefaults, userLeft, MarginRuleResult::SameDefaults, BuiltIn,
       userLeft},
      {"user kept defaults", Offered, BuiltIn, MarginRuleResult::DefaultsAndMargins, Offered,
       Offered},
      {"default saved by the dialog", Offered, userFromDialog,
       MarginRuleResult::DefaultsAndMargins, Offered, Offered},
      {"user changed left", Offered, userLeft, MarginRuleResult::DefaultsOnly, Offered, userLeft},
      {"0.5 cancels", offeredHalf, BuiltIn, MarginRuleResult::OutOfRange, BuiltIn, BuiltIn},
      {"0 cancels", offeredZero, BuiltIn, MarginRuleResult::OutOfRange, BuiltIn, BuiltIn},
      {"1e30 cancels", offeredHuge, BuiltIn, MarginRuleResult::OutOfRange, BuiltIn, BuiltIn},
      {"inf cancels", offeredInfinite, BuiltIn, MarginRuleResult::OutOfRange, BuiltIn, BuiltIn},
  };
  for (const Case& c : cases) {
    // The rule changes both of its last two arguments, so each row works on new copies and cannot
    // affect the next.
    CaptionMargins known = BuiltIn;
    CaptionMargins current = c.current;
    EXPECT_EQ(applyMarginRule(c.offered, known, current), c.result) << c.name;
    EXPECT_TRUE(same(known, c.knownAfter)) << c.name;
    EXPECT_TRUE(same(current, c.currentAfter)) << c.name;
  }
}

// The windows run under the user's locale (Qt sets it); the version in
// every address stays "6.2" even where numbers are written "6,2".
TEST(VendorAddresses, CarryTheVersionWithAPointInAnyLocale) {
  TempFolder locales;
  // Builds the locale in the temporary folder, where LOCPATH makes the C library look, so the test
  // does not need German installed on the machine.
  std::string make = "localedef -i de_DE -f UTF-8 '" + (locales / "de_DE.UTF-8") + "' >/dev/null 2>&1";
  ScopedEnvironment environment;
  environment.set("LOCPATH", locales.path());
  if (std::system(make.c_str()) != 0 || !std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
    GTEST_SKIP() << "no German locale could be made";
  ASSERT_EQ(format("%0.1f", 6.2), "6,2");  // the locale is in force
  setVendorUrl("http://127.0.0.1:1");
  // Builds all the addresses under the German locale but checks them after the locale and the
  // vendor address are reset, since both are process-wide and would reach later tests.
  std::string addresses[] = {updateCheckUrl(), updatePageUrl(false), crashPageUrl(11, 0x10),
                             errorReportUrl("AppCrash", "x")};
  std::setlocale(LC_NUMERIC, "C");
  setVendorUrl("");
  // `rfind` with position 0 can match only at the start, so this is a prefix test. The `&` after
  // 6.2 shows that the version ends there.
  EXPECT_EQ(addresses[0].rfind("http://127.0.0.1:1/check_update.asp?v=6.2&", 0), 0u) << addresses[0];
  EXPECT_EQ(addresses[1], "http://127.0.0.1:1/download.asp?v=6.2");
  EXPECT_EQ(addresses[2].rfind("http://127.0.0.1:1/app_crash.asp?v=6.2&", 0), 0u) << addresses[2];
  // Six is the length of "&v=6.2"; here the version closes the address.
  EXPECT_EQ(addresses[3].substr(addresses[3].size() - 6), "&v=6.2") << addresses[3];
}

class UpdateCheckTest : public ::testing::Test {
protected:
  void SetUp() override {
    socket_pool_init();
    // The known defaults outlive a test. Without this reset, a test that accepted an offer would
    // change what the next one compares against.
    knownDefaultMargins() = BuiltIn;
    // Pages opened by the code under test are appended to `opened.txt`, one address to a line,
    // instead of reaching a real browser.
    environment.set("PELORIN_GIF_BROWSER", writeBrowserStandIn(folder));
  }
  void TearDown() override { setVendorUrl(""); }

  // A server that answers every request with `body`.
  std::unique_ptr<LocalHttpServer> serve(const std::string& body) {
    // `body` is captured by value because the handler runs after `serve` has returned, when a
    // temporary passed in is gone. Content-Length lets the client find the end of the body while
    // the connection stays open for another request.
    auto server = std::make_unique<LocalHttpServer>([body](ServerConnection& c) {
      while (c.readRequest())
        if (!c.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                    "\r\n\r\n" + body))
          return;
    });
    setVendorUrl(server->url(""));
    // The caller must keep the returned pointer for as long as requests are expected, because it
    // owns the server.
    return server;
  }
  std::string opened() { return readText(folder / "opened.txt"); }

  TempFolder folder;
  ScopedEnvironment environment;
  RecordingServices services;
  OutputSettings output;
};

TEST_F(UpdateCheckTest, FalseWithTheKnownDefaultsChangesNothing) {
  // The offer matches the known defaults, so the rule leaves both sides alone: `left` stays at the
  // user's 0.08 and the other four stay as the settings began.
  auto server = serve(answer("false", "0.15001^0.06001^0.06001^0.06001^0.06001"));
  output.textMarginLeft = 0.08f;
  checkForUpdate(output);
  EXPECT_TRUE(same(captionMargins(output), CaptionMargins{0.15001f, 0.08f, 0.06001f, 0.06001f,
                                                       0.06001f}));
  EXPECT_TRUE(same(knownDefaultMargins(), BuiltIn));
  EXPECT_TRUE(services.messages().empty());
  unsigned major, minor, build;
  ASSERT_TRUE(getWindowsVersion(major, minor, build));
  // Must stop the test on failure, because the next check indexes the first request.
  ASSERT_EQ(server->requests().size(), 1u);
  EXPECT_EQ(server->requests()[0].path,
            "/check_update.asp?v=6.2&major=" + std::to_string(major) +
                "&minor=" + std::to_string(minor) + "&build=" + std::to_string(build));
}

TEST_F(UpdateCheckTest, NewDefaultsReplaceUntouchedMargins) {
  auto server = serve(answer("false", "0.1^0.05^0.05^0.05^0.05"));
  checkForUpdate(output);
  EXPECT_TRUE(same(captionMargins(output), Offered));
  EXPECT_TRUE(same(knownDefaultMargins(), Offered));
}

TEST_F(UpdateCheckTest, TrueAsksAndOpensTheDownloadPageOnYes) {
  auto server = serve(answer("true", ""));
  // Set before the call, since the question is put and answered while `checkForUpdate` runs.
  services.answer = ResultYes;
  checkForUpdate(output);
  ASSERT_EQ(services.messages().size(), 1u);
  MessageRequest question = services.messages()[0];
  EXPECT_EQ(question.text, UpdateQuestion);
  EXPECT_EQ(question.title, "提示");
  EXPECT_EQ(question.icon, MessageIcon::Question);
  EXPECT_EQ(question.buttons, MessageButtons::YesNo);
  EXPECT_EQ(opened(), server->url("/download.asp?v=6.2\n"));
}

TEST_F(UpdateCheckTest, TrueOpensNothingOnNo) {
  auto server = serve(answer("true", ""));
  services.answer = ResultNo;
  checkForUpdate(output);
  EXPECT_EQ(services.messages().size(), 1u);
  EXPECT_FALSE(fileExists(folder / "opened.txt"));
}

TEST_F(UpdateCheckTest, MustOpensThePageAndEndsTheProgram) {
  auto server = serve("must");
  // The call ends its process, so it runs in a child. Memory changed there never reaches this
  // process, which is why the result is read from the file.
  EXPECT_EXIT(checkForUpdate(output), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(opened(), server->url("/download.asp?v=6.2&must=1\n"));
}

TEST_F(UpdateCheckTest, UnknownFlagsAndFailuresAreSilent) {
  for (const std::string& body : {std::string("maybe"), std::string("True"), std::string("")}) {
    auto server = serve(body);
    checkForUpdate(output);
  }
  setVendorUrl("http://127.0.0.1:1");  // nothing listens there
  checkForUpdate(output);
  // Messages pile up across calls, so one check here covers the three odd flags and the refused
  // connection.
  EXPECT_TRUE(services.messages().empty());
  EXPECT_TRUE(same(captionMargins(output), BuiltIn));
  EXPECT_FALSE(fileExists(folder / "opened.txt"));
}

TEST_F(UpdateCheckTest, RunsOnItsOwnThreadAndAppliesMarginsThroughTheDispatcher) {
  auto server = serve(answer("false", "0.1^0.05^0.05^0.05^0.05"));
  std::promise<void> applied;
  // Runs the task at once on the calling thread. The promise is set only after `task()` returns,
  // so a ready future means the margins are written and may be read here; the other order would be
  // a race.
  startUpdateCheck(output, [&](std::function<void()> task) {
    task();
    applied.set_value();
  });
  ASSERT_EQ(applied.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_TRUE(same(captionMargins(output), Offered));
}
}  // namespace
