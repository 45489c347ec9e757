// pelorin-gif-cli in the person's language: its help and messages in English
// and in Chinese, chosen by PELORIN_GIF_LANGUAGE, the stored choice or the
// locale. The real program runs with the build's catalogues.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/language.h"
#include "support/run_program.h"
#include "support/temp_environment.h"

namespace {

class CliLanguageTest : public ::testing::Test {
protected:
  void SetUp() override {
    user.environment.set("PELORIN_GIF_LANGUAGE", std::nullopt);
    user.environment.set("LC_ALL", std::nullopt);
    user.environment.set("LC_MESSAGES", std::nullopt);
    user.environment.set("LANG", "C");
  }

  // A run with NAME=VALUE settings of its own.
  ProgramRun cli(std::vector<std::string> args, std::vector<std::string> environment = {}) {
    args.insert(args.begin(), PELORIN_CLI_PATH);
    environment.push_back("TMPDIR=" + user.temporary);
    ProgramPlace place{user.root.path(), "", "", environment, false};
    return runProgram(args, place);
  }

  IsolatedUser user;
};

TEST_F(CliLanguageTest, HelpInTheChosenLanguage) {
  const struct {
    std::vector<std::string> args;
    const char* language;
    std::vector<const char*> holds;
  } cases[] = {
      {{"--help"}, "PELORIN_GIF_LANGUAGE=en", {"usage: pelorin-gif-cli COMMAND", "an animated GIF from image files", "Exit status"}},
      {{"--help"}, "PELORIN_GIF_LANGUAGE=zh", {"用法: pelorin-gif-cli 命令", "由图片文件生成gif动态图", "退出状态"}},
      {{"gif", "--help"}, "PELORIN_GIF_LANGUAGE=en", {"usage: pelorin-gif-cli gif", "\"Make GIF\" would make it"}},
      {{"gif", "--help"}, "PELORIN_GIF_LANGUAGE=zh", {"用法: pelorin-gif-cli gif", "\"生成gif动态图\""}},
      {{"--help"}, "LANG=zh_CN.UTF-8", {"用法: pelorin-gif-cli 命令"}},
      {{"--help"}, "LANG=C", {"usage: pelorin-gif-cli COMMAND"}},
      {{"--help"}, "LANG=POSIX", {"usage: pelorin-gif-cli COMMAND"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.args.front());
    const ProgramRun run = cli(c.args, {c.language});
    EXPECT_EQ(run.status, 0) << run.errors;
    for (const char* text : c.holds) EXPECT_NE(run.output.find(text), std::string::npos) << run.output;
  }
}

TEST_F(CliLanguageTest, EngineMessagesInTheChosenLanguage) {
  writeText(user.root / "notes.jpg", "these are notes, not a picture");
  writeText(user.root / "empty.txt", "");
  const std::vector<std::string> args = {"gif", "--skip-bad", "-o", user.root / "out.gif",
                                         user.root / "notes.jpg"};
  const ProgramRun english = cli(args, {"PELORIN_GIF_LANGUAGE=en"});
  const ProgramRun chinese = cli(args, {"PELORIN_GIF_LANGUAGE=zh"});
  EXPECT_EQ(english.status, 1);
  EXPECT_EQ(chinese.status, 1);
  EXPECT_NE(english.errors.find("Unknown image:"), std::string::npos) << english.errors;
  EXPECT_EQ(english.errors.find("无法识别的图片"), std::string::npos) << english.errors;
  EXPECT_NE(chinese.errors.find("无法识别的图片"), std::string::npos) << chinese.errors;
  // A delay out of range: the engine's rule, in each language.
  const std::vector<std::string> delay = {"gif", "--delay", "99", "-o", user.root / "d.gif",
                                          user.root / "notes.jpg"};
  EXPECT_NE(cli(delay, {"PELORIN_GIF_LANGUAGE=en"}).errors.find("Enter a number from 0.00 to 60.00"),
            std::string::npos);
  EXPECT_NE(cli(delay, {"PELORIN_GIF_LANGUAGE=zh"}).errors.find("要求 0.00 和 60.00 之间的数"),
            std::string::npos);
}

TEST_F(CliLanguageTest, StoredChoiceOutranksTheLocaleAndTheOverrideOutranksBoth) {
  storeLanguageChoice(LanguageChoice::English);
  EXPECT_EQ(storedLanguageChoice(), LanguageChoice::English);
  EXPECT_NE(cli({"--help"}, {"LANG=zh_CN.UTF-8"}).output.find("usage:"), std::string::npos);
  EXPECT_NE(cli({"--help"}, {"LANG=zh_CN.UTF-8", "PELORIN_GIF_LANGUAGE=zh"}).output.find("用法:"),
            std::string::npos);
  storeLanguageChoice(LanguageChoice::Chinese);
  EXPECT_NE(cli({"--help"}, {"LANG=C"}).output.find("用法:"), std::string::npos);
  storeLanguageChoice(LanguageChoice::System);
  EXPECT_NE(cli({"--help"}, {"LANG=C"}).output.find("usage:"), std::string::npos);
}

}  // namespace
