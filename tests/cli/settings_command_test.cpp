// pelorin-gif-cli settings, run as a separate process from a copy of the
// tool in a temporary program folder.
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/registry_file.h"
#include "support/temp_environment.h"

namespace {
// A status of -1 means there is no exit code: the pipes could not be made, or a signal ended the
// program.
struct RunResult {
  int status = -1;
  std::string out, err;
};

// Reads until the end of the stream or an error, then closes fd, which the caller must not use
// again. The end arrives only when no process holds the write end open, so run closes its own
// copies before it calls this.
std::string drain(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  return text;
}

// Runs the program with these arguments and the current environment.
RunResult run(const std::string& program, const std::vector<std::string>& args) {
  // In each pair, index 0 is the end to read and index 1 the end to write.
  int out[2], err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
  pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::close(out[0]);
    ::close(err[0]);
    // execv takes pointers to non-const characters and a list that ends in a null pointer. The
    // pointers lead into program and args, which stay alive in the child until execv replaces its
    // memory.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  RunResult result;
  // Standard error stays small; read it after standard output.
  result.out = drain(out[0]);
  // The order matters for large outputs: a child that blocks on a full error pipe keeps its
  // standard output open, and the read above would go on waiting.
  result.err = drain(err[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // The child's 127 after a failed execv arrives here as an ordinary exit status, so it differs
  // from the -1 of a program ended by a signal.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// A line break at the very end adds no empty element, but an empty line in between is kept:
// "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) result.push_back(line);
  return result;
}

// Runs a private copy of the tool, because the program, work and save folders it prints lie beside
// the executable. The environment of the isolated user is inherited by each child, so a test
// changes the tool's surroundings by setting variables before it calls settings.
class SettingsCommandTest : public ::testing::Test {
protected:
  // Makes the Desktop folder first, as the expected defaults name it, and leaves the save folder
  // to the tool, so that a test can see it being created.
  void SetUp() override {
    program = user.root / "program";
    makeFolder(program);
    cli = program + "/pelorin-gif-cli";
    std::filesystem::copy_file(PELORIN_CLI_PATH, cli);
    makeFolder(user.home + "/Desktop");
    user.environment.set("TMPDIR", user.temporary);
  }
  // Without extra arguments the tool prints its settings; with "--set" and an assignment it stores
  // one value. Each call is a new process, so nothing but the store links two calls.
  RunResult settings(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args{"settings"};
    args.insert(args.end(), extra.begin(), extra.end());
    return run(cli, args);
  }
  // Collects the names on the value lines and passes over the other kinds of line. Being a set,
  // the result ignores the order of the file and would hide a name written twice.
  std::set<std::string> storedNames() {
    std::set<std::string> names;
    for (const RegistryLine& line :
         parseRegistryText(readText(user.settingsFolder + "/registry.reg")).lines)
      if (line.kind == RegistryLine::Kind::Value) names.insert(line.name);
    return names;
  }

  IsolatedUser user;
  std::string program, cli;
};
}  // namespace

TEST_F(SettingsCommandTest, AFirstRunPrintsTheDefaultsAndWritesTheEightValues) {
  // No settings have been stored yet, so this one run both creates the store and prints the values
  // compared below, in exactly this order.
  RunResult result = settings();
  ASSERT_EQ(result.status, 0) << result.err;
  std::string desktop = user.home + "/Desktop";
  std::string saves = program + "/我的动态图";
  EXPECT_EQ(lines(result.out), (std::vector<std::string>{
                                   "file_dlg_choose_image=" + desktop,
                                   "file_dlg_choose_save_gif=" + saves,
                                   "file_dlg_choose_save_mp4=" + saves,
                                   "file_dlg_choose_logo=" + desktop,
                                   "file_dlg_choose_import_file=" + desktop,
                                   "gif_bg_fill_color=1",
                                   "gif_default_frame_delay=0.2",
                                   "gif_default_file_name=0",
                                   "watermark_margin_center_bottom=1500",
                                   "watermark_margin_left=600",
                                   "watermark_margin_right=600",
                                   "watermark_margin_top=600",
                                   "watermark_margin_bottom=600",
                                   "h264_profile=2",
                                   "click_close_button_status=0",
                                   "mp4_save_quality=2",
                                   "gif_completed_alert=1",
                                   "mp4_completed_alert=1",
                                   "gif_max_size_on=0",
                                   "gif_max_size_mb=10",
                                   "screen_record_file_format=0",
                                   "screen_record_jpg_compression_quality=90",
                                   "screen_record_save_mouse_pointer=0",
                                   "screen_record_maximized_hide_caption=1",
                                   "vendor_url=",
                                   "vendor_domain_suffix=",
                                   "vendor_ipv4_address=",
                                   "program_folder=" + program,
                                   "work_folder=" + program + "/temp",
                                   "desktop_folder=" + desktop,
                               }));
  // Thirty lines were printed but eight names are stored: showing a default does not write it.
  EXPECT_EQ(storedNames(),
            (std::set<std::string>{"gif_bg_fill_color", "gif_default_frame_delay",
                                   "gif_default_file_name", "h264_profile",
                                   "click_close_button_status", "mp4_save_quality",
                                   "gif_completed_alert", "mp4_completed_alert"}));
  // The fixture did not make this folder, so it comes from the run.
  EXPECT_TRUE(std::filesystem::is_directory(saves));
}

TEST_F(SettingsCommandTest, SetWritesOneValueWithItsType) {
  // The space and the quotation marks must survive being written to the registry text and read
  // back, where values stand in quotation marks themselves.
  std::string logos = user.root / "logos \"q\"";
  makeFolder(logos);
  // What is shown can differ from what was typed: 0x1 is read as hexadecimal and comes back as 1.
  struct Case {
    std::string assignment;
    std::string shown;
  } cases[] = {
      {"gif_bg_fill_color=2", "gif_bg_fill_color=2"},
      {"h264_profile=0x1", "h264_profile=1"},
      {"watermark_margin_left=499", "watermark_margin_left=499"},
      {"gif_default_frame_delay=0.35", "gif_default_frame_delay=0.35"},
      {"file_dlg_choose_logo=" + logos, "file_dlg_choose_logo=" + logos},
      {"screen_record_jpg_compression_quality=75", "screen_record_jpg_compression_quality=75"},
      {"vendor_url=http://127.0.0.1:8000", "vendor_url=http://127.0.0.1:8000"},
      {"vendor_domain_suffix=.pelorin.test", "vendor_domain_suffix=.pelorin.test"},
      {"vendor_ipv4_address=127.0.0.1", "vendor_ipv4_address=127.0.0.1"},
  };
  // One process stores the value and a second one prints it, so a value that was accepted but not
  // saved fails here. The cases share one store and build on each other.
  for (const Case& c : cases) {
    RunResult set = settings({"--set", c.assignment});
    ASSERT_EQ(set.status, 0) << c.assignment << ": " << set.err;
    std::vector<std::string> shown = lines(settings().out);
    EXPECT_NE(std::find(shown.begin(), shown.end(), c.shown), shown.end()) << c.assignment;
  }
  // A number is stored as a dword of eight hexadecimal digits. This one was set by the first case,
  // so it also shows that the eight later writes left it alone.
  EXPECT_EQ(readText(user.settingsFolder + "/registry.reg")
                .find("\"gif_bg_fill_color\"=dword:00000002") != std::string::npos,
            true);
}

TEST_F(SettingsCommandTest, SetRefusesUnknownNamesAndWrongTypes) {
  // The tool's own words in English; the language test checks them in Chinese.
  user.environment.set("PELORIN_GIF_LANGUAGE", "en");
  // Each message is a part of the expected error text. The numbers sit just past a limit:
  // 4294967296 is one more than 32 unsigned bits hold, and 256 one more than a part of an IPv4
  // address can be. An empty value and an empty name are refused as well.
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--set", "no_such_value=1"}, "unknown setting \"no_such_value\""},
      {{"--set", "h264_profile=high"},
       "h264_profile cannot be \"high\"; allowed: 0 baseline, 1 main, 2 high"},
      {{"--set", "gif_bg_fill_color=1.5"}, "gif_bg_fill_color cannot be \"1.5\"; allowed:"},
      {{"--set", "mp4_save_quality=4294967296"}, "allowed: 1 (highest) to 4 (lowest)"},
      {{"--set", "mp4_save_quality="}, "allowed: 1 (highest) to 4 (lowest)"},
      {{"--set", "=3"}, "expected NAME=VALUE"},
      {{"--set", "vendor_domain_suffix=example.com"}, "vendor_domain_suffix cannot be"},
      {{"--set", "vendor_ipv4_address=256.0.0.1"}, "vendor_ipv4_address cannot be"},
      {{"--set"}, "usage: pelorin-gif-cli settings"},
  };
  for (const Case& c : cases) {
    RunResult result = settings(c.args);
    EXPECT_NE(result.status, 0) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
  // A refused assignment must leave no trace: not even the defaults that a plain first run writes
  // may have been stored.
  EXPECT_FALSE(std::filesystem::exists(user.settingsFolder + "/registry.reg"));
}

TEST_F(SettingsCommandTest, AStoreThatCannotBeWrittenIsReported) {
  // The tool's own words in English; the language test checks them in Chinese.
  user.environment.set("PELORIN_GIF_LANGUAGE", "en");
  // A path that leads through a regular file cannot be created by any user. Taking away write
  // permission would not do, since root ignores it.
  writeText(user.root / "file", "x");
  user.environment.set("PELORIN_GIF_CONFIG_DIR", user.root / "file/settings");
  // Showing the settings still succeeds and falls back on the defaults; only the explicit request
  // to store a value ends with status 1.
  RunResult shown = settings();
  EXPECT_EQ(shown.status, 0);
  EXPECT_NE(shown.out.find("h264_profile=2\n"), std::string::npos);
  RunResult set = settings({"--set", "h264_profile=1"});
  EXPECT_EQ(set.status, 1);
  EXPECT_NE(set.err.find("cannot write h264_profile"), std::string::npos);
}
