// pelorin-gif-cli in the person's language: its help and messages in English
// and in Chinese, chosen by PELORIN_GIF_LANGUAGE, the stored choice or the
// locale. The real program runs with the build's catalogues.
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/language.h"
#include "support/run_program.h"
#include "support/temp_environment.h"

namespace {

bool holdsCjk(const std::string& text) {
  for (unsigned char c : text)
    if (c >= 0xE3 && c <= 0xE9) return true;  // lead bytes of U+3000..U+9FFF
  return false;
}

// A word of a sentence: ASCII letters only (an opening bracket or quote
// aside), two or more, not a placeholder in capitals such as FILE.
bool isWord(std::string token) {
  while (!token.empty() && (token[0] == '(' || token[0] == '"')) token.erase(0, 1);
  if (token.size() < 2) return false;
  bool lower = false;
  for (char c : token) {
    if (!std::isalpha(static_cast<unsigned char>(c))) return false;
    lower = lower || std::islower(static_cast<unsigned char>(c));
  }
  return lower;
}

// The first two English words side by side on a line ("" when none): what a
// text left out of the catalogue looks like in the Chinese output. Lists of
// values ("white, black") and single values ("default") are data.
std::string englishSentenceIn(const std::string& text) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string previous, token;
    while (words >> token) {
      if (isWord(previous) && isWord(token)) return previous + " " + token + "  in: " + line;
      previous = token;
    }
  }
  return "";
}

// The options a help names: every "--name" in it.
std::set<std::string> optionsIn(const std::string& help) {
  std::set<std::string> options;
  for (size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at + 2)) {
    size_t end = at + 2;
    while (end < help.size() && (std::isalnum(static_cast<unsigned char>(help[end])) || help[end] == '-'))
      ++end;
    if (end > at + 2) options.insert(help.substr(at, end - at));
  }
  return options;
}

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

// Each command's help and a few failures: in Chinese with no English
// sentence left, and naming the same options and values; in English the
// code's own text.
TEST_F(CliLanguageTest, CommandsSpeakOneLanguageWhole) {
  makeFolder(user.root / "in");
  const std::string image = user.root / "in/rose.png";
  writeText(user.root / "in/notes.png", "not a picture");
  ASSERT_EQ(runProgram({"convert", "rose:", image}, {user.root.path(), "", "", {}, false}).status, 0);
  const std::string missing = user.root / "in/missing.png";
  const std::string out = user.root / "out.gif";
  const struct {
    std::vector<std::string> args;
    int status;
    const char* english;                 // the code's own words
    std::vector<std::string> bothHold;   // data that stays as it is
  } cases[] = {
      {{"gif", "--help"}, 0, "the largest file, as 10M or 500K", {"--max-size", "OUT.gif"}},
      {{"mp4", "--help"}, 0, "1 highest, 4 lowest", {"--quality", "mp4_save_quality"}},
      {{"import", "--help"}, 0, "every Nth frame, 1 to 9", {"--step", ".mkv"}},
      {{"settings", "--help"}, 0, "print the value of one setting", {"--get", "h264_profile"}},
      {{"gif", "-o", out, missing}, 1, "none of the images can be used", {missing}},
      {{"gif", "-o", out, image, user.root / "in/notes.png"}, 1, "1 of 2 images cannot be used",
       {"--skip-bad"}},
      {{"gif", "--colors", "7", "-o", out, image}, 2, "--colors: bad value \"7\"; allowed: default",
       {"--colors", "\"7\"", "default, 512"}},
      {{"mp4", "--frobnicate", "-o", out, image}, 2, "unknown option \"--frobnicate\"",
       {"--frobnicate", "pelorin-gif-cli mp4 --help"}},
      {{"import", "-o", user.root / "frames"}, 2, "no input file", {"pelorin-gif-cli import: "}},
      {{"settings", "--set", "h264_profile=high"}, 2, "h264_profile cannot be \"high\"",
       {"h264_profile", "\"high\"", "baseline"}},
  };
  // The C library's own text of a missing file is no text of the tool.
  const std::string noSuchFile = std::strerror(ENOENT);
  for (const auto& c : cases) {
    std::string what;
    for (const std::string& arg : c.args) what += arg + " ";
    SCOPED_TRACE(what);
    const ProgramRun english = cli(c.args, {"PELORIN_GIF_LANGUAGE=en"});
    const ProgramRun chinese = cli(c.args, {"PELORIN_GIF_LANGUAGE=zh"});
    EXPECT_EQ(english.status, c.status) << english.errors;
    EXPECT_EQ(chinese.status, c.status) << chinese.errors;
    const std::string inEnglish = english.output + english.errors;
    std::string inChinese = chinese.output + chinese.errors;
    for (size_t at; (at = inChinese.find(noSuchFile)) != std::string::npos;)
      inChinese.erase(at, noSuchFile.size());
    EXPECT_NE(inEnglish.find(c.english), std::string::npos) << inEnglish;
    // Only the caption fonts' names (data) are Chinese in English.
    std::istringstream lines(inEnglish);
    for (std::string line; std::getline(lines, line);)
      EXPECT_TRUE(!holdsCjk(line) || line.find("font") != std::string::npos) << line;
    EXPECT_TRUE(holdsCjk(inChinese)) << inChinese;
    EXPECT_EQ(englishSentenceIn(inChinese), "") << inChinese;
    for (const std::string& data : c.bothHold) {
      EXPECT_NE(inEnglish.find(data), std::string::npos) << data << "\n" << inEnglish;
      EXPECT_NE(inChinese.find(data), std::string::npos) << data << "\n" << inChinese;
    }
    if (c.args.back() == "--help") {
      EXPECT_EQ(optionsIn(chinese.output), optionsIn(english.output));
    }
  }
}

}  // namespace
