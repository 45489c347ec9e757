// pelorin-gif-cli check-update against a server on 127.0.0.1.
#include <gtest/gtest.h>

#include "net_test_helpers.h"
#include "platform/file_helpers.h"
#include "support/local_http_server.h"

namespace {
std::string answerBody(const std::string& flag, const std::string& margins) {
  std::string body = flag;
  for (int i = 1; i <= 16; ++i) body += "^";
  return body + "^" + margins;
}

// The margin lines of the settings store, in their order.
std::string storedMargins(const std::string& store) {
  std::string text = fileExists(store) ? readText(store) : "";
  std::string margins;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (line.find("watermark_margin") != std::string::npos) margins += line + "\n";
    start = end + 1;
  }
  return margins;
}

LocalHttpServer::Handler answering(const std::string& body) {
  return [body](ServerConnection& c) {
    while (c.readRequest())
      if (!c.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                  "\r\n\r\n" + body))
        return;
  };
}

TEST(CheckUpdateCommand, PrintsTheAnswerAndTheResultingMargins) {
  struct Case {
    const char* name;
    const char* storedLeft;  // watermark_margin_left, or null for a fresh user
    const char* rule;
    const char* margins;
  };
  const Case cases[] = {
      {"fresh user", nullptr, "margin rule: new defaults, and the margins follow them\n",
       "margins: center-bottom=0.100000 left=0.050000 right=0.050000 top=0.050000 "
       "bottom=0.050000\n"},
      {"own left margin", "800", "margin rule: new defaults; the user's own margins stay\n",
       "margins: center-bottom=0.150010 left=0.080001 right=0.060010 top=0.060010 "
       "bottom=0.060010\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IsolatedUser user;
    user.environment.set("PELORIN_GIF_LANGUAGE", "en");  // the tool's own words in English
    TempFolder folder;
    LocalHttpServer server(answering(answerBody("true", "0.1^0.05^0.05^0.05^0.05")));
    user.environment.set("PELORIN_GIF_VENDOR_URL", server.url(""));
    if (c.storedLeft) {
      ProgramRun set = runProgram(
          {PELORIN_CLI_PATH, "settings", "--set", std::string("watermark_margin_left=") + c.storedLeft},
          folder);
      ASSERT_EQ(set.exitCode, 0) << set.errors;
    }
    std::string store = user.settingsFolder + "/registry.reg";
    std::string storedBefore = storedMargins(store);
    ProgramRun run = runProgram({PELORIN_CLI_PATH, "check-update"}, folder);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // The new margins live in memory only: no margin is written to the store.
    EXPECT_EQ(storedMargins(store), storedBefore);
    EXPECT_NE(run.output.find("update: true (a newer version is offered)\n"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("page: " + server.url("/download.asp?v=6.2") + "\n"),
              std::string::npos);
    EXPECT_NE(run.output.find(c.rule), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(c.margins), std::string::npos) << run.output;
    EXPECT_EQ(server.requests().size(), 1u);
  }
}

TEST(CheckUpdateCommand, SaysSoWithoutAVendorOrAnAnswer) {
  IsolatedUser user;
  TempFolder folder;
  ProgramRun none = runProgram({PELORIN_CLI_PATH, "check-update"}, folder);
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_NE(none.errors.find("没有设置服务器地址"), std::string::npos) << none.errors;

  LocalHttpServer server([](ServerConnection& c) {
    while (c.readRequest())
      if (!c.send("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")) return;
  });
  user.environment.set("PELORIN_GIF_VENDOR_URL", server.url(""));
  ProgramRun failed = runProgram({PELORIN_CLI_PATH, "check-update"}, folder);
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_NE(failed.errors.find("check-update: 没有应答: 404 Not Found - 文件不存在"),
            std::string::npos)
      << failed.errors;
}
}  // namespace

namespace {
// A first field of terminal escapes and 1 MB of letters reaches the terminal
// cut short and without its control characters.
TEST(CheckUpdateCommand, PrintsTheServersFlagCutAndWithoutControlCharacters) {
  IsolatedUser user;
  // The tool's own words in English; the language test checks them in Chinese.
  user.environment.set("PELORIN_GIF_LANGUAGE", "en");
  TempFolder folder;
  const std::string flag = "\x1b]0;owned\x07\x1b[2J" + std::string(1 << 20, 'A');
  LocalHttpServer server(answering(answerBody(flag, "0.1^0.05^0.05^0.05^0.05")));
  user.environment.set("PELORIN_GIF_VENDOR_URL", server.url(""));
  ProgramRun run = runProgram({PELORIN_CLI_PATH, "check-update"}, folder);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  const size_t start = run.output.find("update: ");
  ASSERT_NE(start, std::string::npos) << run.output;
  const std::string line = run.output.substr(start, run.output.find('\n', start) - start);
  EXPECT_EQ(line.rfind("update: ]0;owned[2JAAAA", 0), 0u) << line;
  EXPECT_LT(line.size(), 200u);
  EXPECT_NE(line.find("... (not understood"), std::string::npos) << line;
  for (unsigned char c : run.output) EXPECT_TRUE(c >= 0x20 || c == '\n') << int(c);
}
// The fallback is two settings, each overridden by its environment variable
// as the vendor address is: a vendor host that no name server knows is
// reached through the fixed address.
TEST(CheckUpdateCommand, AnUnresolvableVendorHostIsReachedThroughTheConfiguredAddress) {
  for (bool fromEnvironment : {false, true}) {
    SCOPED_TRACE(fromEnvironment ? "environment" : "settings");
    IsolatedUser user;
    user.environment.set("PELORIN_GIF_LANGUAGE", "en");  // the tool's own words in English
    TempFolder folder;
    LocalHttpServer server(answering(answerBody("false", "0.15001^0.06001^0.06001^0.06001^0.06001")));
    user.environment.set("PELORIN_GIF_VENDOR_URL",
                         "http://www.pelorin-gif.invalid:" + std::to_string(server.port()));
    if (fromEnvironment) {
      // The stored values are wrong on purpose: the variables win.
      for (const char* assignment : {"vendor_domain_suffix=.elsewhere.invalid",
                                     "vendor_ipv4_address=127.0.0.9"})
        ASSERT_EQ(runProgram({PELORIN_CLI_PATH, "settings", "--set", assignment}, folder).exitCode, 0);
      user.environment.set("PELORIN_GIF_VENDOR_DOMAIN_SUFFIX", ".pelorin-gif.invalid");
      user.environment.set("PELORIN_GIF_VENDOR_IPV4", "127.0.0.1");
    } else {
      for (const char* assignment : {"vendor_domain_suffix=.pelorin-gif.invalid",
                                     "vendor_ipv4_address=127.0.0.1"})
        ASSERT_EQ(runProgram({PELORIN_CLI_PATH, "settings", "--set", assignment}, folder).exitCode, 0);
    }
    ProgramRun run = runProgram({PELORIN_CLI_PATH, "check-update"}, folder);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(run.output.find("update: false (no newer version)\n"), std::string::npos) << run.output;
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].path.rfind("/check_update.asp?", 0), 0u);
  }
}

TEST(CheckUpdateCommand, WithoutTheFallbackAnUnresolvableVendorHostGivesNoAnswer) {
  IsolatedUser user;
  TempFolder folder;
  LocalHttpServer server(answering(answerBody("false", "")));
  user.environment.set("PELORIN_GIF_VENDOR_URL",
                       "http://www.pelorin-gif.invalid:" + std::to_string(server.port()));
  // A malformed address counts as none.
  user.environment.set("PELORIN_GIF_VENDOR_DOMAIN_SUFFIX", ".pelorin-gif.invalid");
  user.environment.set("PELORIN_GIF_VENDOR_IPV4", "127.0.0");
  ProgramRun run = runProgram({PELORIN_CLI_PATH, "check-update"}, folder);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.errors.find("无法解析域名: www.pelorin-gif.invalid"), std::string::npos) << run.errors;
  EXPECT_TRUE(server.requests().empty());
}
}  // namespace

namespace {
// A server's text never starts a line of its own on the terminal, and a flag
// with a NUL in it is shown with it and not understood.
TEST(CheckUpdateCommand, ServerTextCannotForgeALineOrAFlag) {
  IsolatedUser user;
  // The tool's own words in English; the language test checks them in Chinese.
  user.environment.set("PELORIN_GIF_LANGUAGE", "en");
  TempFolder folder;
  LocalHttpServer nul(answering(answerBody(std::string("true\0", 5), "0.1^0.05^0.05^0.05^0.05")));
  user.environment.set("PELORIN_GIF_VENDOR_URL", nul.url(""));
  ProgramRun run = runProgram({PELORIN_CLI_PATH, "check-update"}, folder);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_NE(run.output.find("update: true\\0 (not understood; treated as no newer version)\n"),
            std::string::npos)
      << run.output;

  LocalHttpServer forged([](ServerConnection& c) {
    while (c.readRequest())
      if (!c.send("HTTP/1.1 500 Oops\nupdate: true\r\nContent-Length: 0\r\n\r\n")) return;
  });
  user.environment.set("PELORIN_GIF_VENDOR_URL", forged.url(""));
  ProgramRun failed = runProgram({PELORIN_CLI_PATH, "check-update"}, folder);
  EXPECT_EQ(failed.exitCode, 1);
  const std::string printed = "\n" + failed.output + failed.errors;
  EXPECT_EQ(printed.find("\nupdate: true"), std::string::npos) << printed;
}
}  // namespace
