// pelorin-gif-cli settings: shows the settings store as start-up loads it,
// prints one value, or writes values with the type the store gives them,
// refusing any value the program would not load as given.
#include <cerrno>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/settings.h"
#include "app/startup.h"
#include "cli/cli_run.h"
#include "cli/command.h"
#include "common/text.h"
#include "common/translation.h"
#include "platform/app_paths.h"
#include "platform/file_helpers.h"
#include "platform/folders.h"
#include "platform/path_rules.h"
#include "platform/registry.h"
#include "render/gif_size_target.h"
#include "render/output_settings.h"

namespace names = settings_names;

namespace {
const char* const SettingsUsageLine =
    N_("usage: pelorin-gif-cli settings [--get NAME | --set NAME=VALUE ...]\n");

// Chosen per setting, this decides two things: whether parseAssignment runs the text through
// parseDword, and which registry type write() stores.
enum class ValueType { String, Dword };

// What the program loads as given: a check of the value and the allowed
// values for the message.
struct SettingRule {
  // Serves both as the NAME on the command line and as the name of the registry value.
  const char* name;
  ValueType type;
  // Called with both forms of the value. Dword rules look at `number` alone and run only after
  // parseDword has filled it; String rules look at `text` alone and get 0 for `number`.
  bool (*accepts)(const std::string& text, uint32_t number);
  // Kept untranslated in the table; tx() is applied when a refusal or the usage text prints it.
  const char* allowed;
};

// Absolute: the program resolves a relative one against its own folder.
bool anyFolder(const std::string& text, uint32_t) {
  // Empty passes at once because it selects the default folder. Anything else must exist as a
  // directory at the moment it is set, so create a new folder before naming it here.
  return text.empty() ||
         (text[0] == '/' && pathLimitLength(text) <= PathLimit && isDirectory(text));
}

// At most 8 bytes of GBK text that read as one number from 0 to 60.
bool sizeLimit(const std::string& text, uint32_t) {
  // The length limit here is 16 bytes, and the number parseSizeLimit returns must be above 0. A
  // zero size is therefore refused even while the separate on/off setting of the target is 0.
  return text.size() <= 16 && parseSizeLimit(text) > 0;
}

bool frameDelay(const std::string& text, uint32_t) {
  // The limit of 8 counts GBK bytes, in which a Chinese character takes two. Text that cannot be
  // converted is counted by its own bytes instead.
  if (text.empty() || gbkByteLength(text).value_or(text.size()) > 8) return false;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // strtod stops at the first character it cannot use, so `end` must have reached the terminator:
  // "0.2s" stops at the s and is refused, while "1e1" is read whole as 10 and passes.
  return *end == '\0' && std::isfinite(value) && value >= 0 && value <= 60;
}

bool vendorAddress(const std::string& text, uint32_t) {
  if (text.empty()) return true;
  return text.size() < 1024 && (text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0);
}

bool domainSuffix(const std::string& text, uint32_t) {
  return text.empty() || isVendorDomainSuffix(text);
}

bool ipv4Address(const std::string& text, uint32_t) { return text.empty() || isDottedIpv4(text); }

// The bounds are template arguments so that each range becomes a plain function that fits the
// `accepts` pointer. Both ends are included. A negative input has already wrapped to a large
// number: "-1" arrives as 4294967295 and fails the upper bound.
template <uint32_t Low, uint32_t High>
bool inRange(const std::string&, uint32_t number) {
  return number >= Low && number <= High;
}

// A margin integer n is kept when n / 10000 is above 0 and below 0.5.
bool margin(const std::string&, uint32_t number) { return number >= 1 && number <= 4999; }

// Every value of the store, in the store's own order.
const std::vector<SettingRule>& settingRules() {
  static const char* const folder =
      N_("an existing folder by its absolute path, or empty for the default");
  static const char* const onOff = N_("0 or 1");
  // Built on the first call and never changed afterwards, which keeps the pointers handed out by
  // findRule valid. A new setting needs a row here and one in currentValues: without this row
  // --set calls it unknown and the usage text omits it, without the other --get does not find it.
  static const std::vector<SettingRule> rules{
      {names::ImageFolder, ValueType::String, anyFolder, folder},
      {names::GifSaveFolder, ValueType::String, anyFolder, folder},
      {names::Mp4SaveFolder, ValueType::String, anyFolder, folder},
      {names::LogoFolder, ValueType::String, anyFolder, folder},
      {names::ImportFolder, ValueType::String, anyFolder, folder},
      {names::BackgroundFill, ValueType::Dword, inRange<0, 3>,
       N_("0 transparent, 1 white, 2 black, 3 transparent with de-ghosting")},
      {names::DefaultFrameDelay, ValueType::String, frameDelay,
       N_("seconds from 0 to 60, at most 8 characters (such as 0.2)")},
      {names::DefaultFileName, ValueType::Dword, inRange<0, 2>,
       N_("0 empty, 1 the current time, 2 the first image's name")},
      {names::MarginCenterBottom, ValueType::Dword, margin, N_("1 to 4999 (ten-thousandths)")},
      {names::MarginLeft, ValueType::Dword, margin, N_("1 to 4999 (ten-thousandths)")},
      {names::MarginRight, ValueType::Dword, margin, N_("1 to 4999 (ten-thousandths)")},
      {names::MarginTop, ValueType::Dword, margin, N_("1 to 4999 (ten-thousandths)")},
      {names::MarginBottom, ValueType::Dword, margin, N_("1 to 4999 (ten-thousandths)")},
      {names::H264Profile, ValueType::Dword, inRange<0, 2>, N_("0 baseline, 1 main, 2 high")},
      {names::CloseButtonStatus, ValueType::Dword, inRange<0, 1>,
       N_("0 exit the program, 1 hide the window")},
      {names::Mp4SaveQuality, ValueType::Dword, inRange<1, 4>, N_("1 (highest) to 4 (lowest)")},
      {names::GifCompletedAlert, ValueType::Dword, inRange<0, 1>, onOff},
      {names::Mp4CompletedAlert, ValueType::Dword, inRange<0, 1>, onOff},
      {names::GifMaxSizeOn, ValueType::Dword, inRange<0, 1>, N_("the GIF size target: 0 off, 1 on")},
      {names::GifMaxSizeText, ValueType::String, sizeLimit,
       N_("megabytes of the GIF size target (such as 10 or 8.5)")},
      {names::RecordFileFormat, ValueType::Dword, inRange<0, 1>, N_("0 JPG, 1 PNG")},
      {names::RecordJpegQuality, ValueType::Dword, inRange<1, 100>, N_("1 to 100")},
      {names::RecordMousePointer, ValueType::Dword, inRange<0, 1>, onOff},
      {names::RecordHideCaption, ValueType::Dword, inRange<0, 1>, onOff},
      {names::VendorUrl, ValueType::String, vendorAddress,
       N_("an http:// or https:// address, or empty for none")},
      {names::VendorDomainSuffix, ValueType::String, domainSuffix,
       N_("a domain with a leading dot (such as .example.com), or empty for none")},
      {names::VendorIpv4Address, ValueType::String, ipv4Address,
       N_("an IPv4 address (such as 203.0.113.7), or empty for none")},
  };
  return rules;
}

// Matches the exact spelling, case included; nullptr means that no such setting can be written.
const SettingRule* findRule(const std::string& name) {
  for (const SettingRule& rule : settingRules())
    if (name == rule.name) return &rule;
  return nullptr;
}

// A DWORD as decimal (negative numbers wrap as the registry stores them) or
// 0x-prefixed hexadecimal; nothing else.
bool parseDword(const std::string& text, uint32_t& value) {
  // Without this test an empty value would count as 0: strtoll would consume nothing and leave
  // `end` on the terminator, which looks like a complete read.
  if (text.empty()) return false;
  // The conversions set errno on overflow but do not clear it on success, so a leftover error
  // would refuse a good number.
  errno = 0;
  char* end = nullptr;
  // More than two characters are required, so a bare "0x" goes to the decimal branch, where
  // reading stops at the x and it is refused.
  bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  if (hex) {
    unsigned long long parsed = std::strtoull(text.c_str() + 2, &end, 16);
    // The range is checked before the cast, which would otherwise cut off the high bits:
    // 0xFFFFFFFF passes, while 0x100000000 is refused instead of becoming 0.
    if (errno || *end || end == text.c_str() + 2 || parsed > 0xFFFFFFFFull) return false;
    value = static_cast<uint32_t>(parsed);
    return true;
  }
  // Base 10 is fixed, so "010" means ten and not octal eight. The wider type holds both the lowest
  // signed and the highest unsigned 32-bit value, so one range check covers both: -1 becomes
  // 4294967295, and 4294967296 is refused.
  long long parsed = std::strtoll(text.c_str(), &end, 10);
  if (errno || *end || parsed < -2147483648LL || parsed > 0xFFFFFFFFLL) return false;
  value = static_cast<uint32_t>(parsed);
  return true;
}

using NamedValues = std::vector<std::pair<std::string, std::string>>;

// Every setting as start-up loads it, then the folders the program uses.
NamedValues currentValues() {
  OutputSettings output;
  // This has to run before the list is built, since the background and the margins are read from
  // `output` and most other values from the returned settings.
  Settings settings = loadSettingsQuietly(output);
  RecordingOptions recording = peekRecordingOptions();
  const auto number = [](int value) { return std::to_string(value); };
  // Names and order follow settingRules(). The margins are turned back into their stored integer
  // form, so that what is printed is in the same unit that --set expects.
  NamedValues values{
      {names::ImageFolder, settings.imageFolder},
      {names::GifSaveFolder, settings.gifSaveFolder},
      {names::Mp4SaveFolder, settings.mp4SaveFolder},
      {names::LogoFolder, settings.logoFolder},
      {names::ImportFolder, settings.importFolder},
      {names::BackgroundFill, number(output.backgroundMode)},
      {names::DefaultFrameDelay, settings.defaultFrameDelayText},
      {names::DefaultFileName, number(settings.defaultFileNameMode)},
      {names::MarginCenterBottom, number(marginToStored(output.textMarginCenterBottom))},
      {names::MarginLeft, number(marginToStored(output.textMarginLeft))},
      {names::MarginRight, number(marginToStored(output.textMarginRight))},
      {names::MarginTop, number(marginToStored(output.textMarginTop))},
      {names::MarginBottom, number(marginToStored(output.textMarginBottom))},
      {names::H264Profile, number(settings.h264Profile)},
      {names::CloseButtonStatus, number(settings.closeButtonAction)},
      {names::Mp4SaveQuality, number(settings.mp4SaveQuality)},
      {names::GifCompletedAlert, number(settings.gifCompletedAlert)},
      {names::Mp4CompletedAlert, number(settings.mp4CompletedAlert)},
      {names::GifMaxSizeOn, number(settings.gifMaxSizeOn)},
      {names::GifMaxSizeText, settings.gifMaxSizeText},
      {names::RecordFileFormat, number(recording.recordFileFormat)},
      {names::RecordJpegQuality, number(recording.recordJpegQuality)},
      {names::RecordMousePointer, number(recording.recordMousePointer)},
      {names::RecordHideCaption, number(recording.recordHideCaptionWhenMaximized)},
      {names::VendorUrl, settings.vendorUrl},
      {names::VendorDomainSuffix, settings.vendorDomainSuffix},
      {names::VendorIpv4Address, settings.vendorFallbackAddress},
  };
  const AppPaths& paths = appPaths();
  // These three are worked out and not stored. They have no rule, so --get can print them but
  // --set reports them as unknown settings.
  values.emplace_back("program_folder", paths.programFolder);
  values.emplace_back("work_folder", chooseWorkFolder(paths, temporaryFolder()));
  values.emplace_back("desktop_folder", paths.desktopFolder);
  return values;
}

int showSettings() {
  for (const auto& [name, value] : currentValues()) std::printf("%s=%s\n", name.c_str(), value.c_str());
  return 0;
}

void unknownSetting(const std::string& name) {
  std::fprintf(stderr, "pelorin-gif-cli settings: %s\n",
               format(tx("unknown setting \"%s\""), name.c_str()).c_str());
}

int getValue(const std::string& name) {
  // Searches the loaded values and not the rules, so the folder names work here too. The value is
  // printed alone, without its name, which lets a script use the output directly.
  for (const auto& [known, value] : currentValues())
    if (known == name) {
      std::printf("%s\n", value.c_str());
      return 0;
    }
  unknownSetting(name);
  return ExitUsage;
}

struct Assignment {
  // Points into the table of settingRules() and is not owned. It is non-null once parseAssignment
  // has returned true, and write() relies on that.
  const SettingRule* rule = nullptr;
  std::string text;
  // Filled for Dword settings only; stays 0 for strings.
  uint32_t number = 0;
};

// Reads NAME=VALUE and checks the value; false after the message.
bool parseAssignment(const std::string& assignment, Assignment& parsed) {
  const size_t equals = assignment.find('=');
  if (equals == std::string::npos || equals == 0) {
    std::fprintf(stderr, "pelorin-gif-cli settings: %s\n",
                 format(tx("expected NAME=VALUE, got \"%s\""), assignment.c_str()).c_str());
    return false;
  }
  const std::string name = assignment.substr(0, equals);
  parsed.text = assignment.substr(equals + 1);
  parsed.rule = findRule(name);
  if (!parsed.rule) {
    unknownSetting(name);
    return false;
  }
  const bool isNumber = parsed.rule->type == ValueType::Dword;
  // The order matters: parseDword fills the number that `accepts` then checks, and when it fails
  // `accepts` is not called. Both failures end in the same message, with the allowed values.
  if ((isNumber && !parseDword(parsed.text, parsed.number)) ||
      !parsed.rule->accepts(parsed.text, parsed.number)) {
    std::fprintf(stderr, "pelorin-gif-cli settings: %s\n",
                 format(tx("%s cannot be \"%s\"; allowed: %s"), name.c_str(), parsed.text.c_str(),
                        tx(parsed.rule->allowed))
                     .c_str());
    return false;
  }
  return true;
}

bool write(const Assignment& assignment) {
  const SettingRule& rule = *assignment.rule;
  if (rule.type == ValueType::Dword)
    return writeRegistryDword(RegistryRoot::CurrentUser, SettingsKey, rule.name, assignment.number);
  // The extra byte is the terminating NUL, which the registry counts as part of a string's length.
  return writeRegistryString(RegistryRoot::CurrentUser, SettingsKey, rule.name,
                             assignment.text.c_str(), assignment.text.size() + 1);
}

// Every value is checked before any is written: one bad value writes none.
int setValues(const std::vector<std::string>& assignments) {
  std::vector<Assignment> parsed(assignments.size());
  for (size_t i = 0; i < assignments.size(); ++i)
    if (!parseAssignment(assignments[i], parsed[i])) return ExitUsage;
  // Writes in command-line order, so the last of several values for one name stays. A failed write
  // ends the loop, and values written before it are not rolled back.
  for (const Assignment& assignment : parsed)
    if (!write(assignment)) {
      std::fprintf(stderr, "pelorin-gif-cli settings: %s\n",
                   format(tx("cannot write %s to %s"), assignment.rule->name,
                          registryFilePath().c_str())
                       .c_str());
      // A signal may have ended the wait for the store's lock.
      return exitStatusFor(ExitFailed);
    }
  return 0;
}

// Returns the exit status so that run() can report and leave in one statement. The usage line
// brings its own newline.
int usageError(const std::string& error) {
  std::fprintf(stderr, "pelorin-gif-cli settings: %s\n%s", error.c_str(), tx(SettingsUsageLine));
  return ExitUsage;
}

int run(const std::vector<std::string>& args) {
  if (args.empty()) return showSettings();
  std::vector<std::string> assignments;
  std::string get;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Tested before the branches below, which can then take args[++i] without running past the
    // end.
    if ((arg == "--set" || arg == "--get") && i + 1 >= args.size())
      return usageError(format(tx("%s needs %s"), arg.c_str(), arg == "--set" ? "NAME=VALUE" : "NAME"));
    // Assignments are only collected here; none is parsed or written until the whole command line
    // has been accepted. The 6 used by the "=" forms is the length of "--set=" and "--get=".
    if (arg == "--set") assignments.push_back(args[++i]);
    else if (arg.rfind("--set=", 0) == 0) assignments.push_back(arg.substr(6));
    else if (arg == "--get" && get.empty()) get = args[++i];
    else if (arg.rfind("--get=", 0) == 0 && get.empty()) get = arg.substr(6);
    else return usageError(format(tx("unexpected argument \"%s\""), arg.c_str()));
  }
  // Checked after the loop because the two options may come in either order.
  if (!get.empty() && !assignments.empty()) return usageError(tx("--get and --set do not go together"));
  return get.empty() ? setValues(assignments) : getValue(get);
}

std::string usage() {
  std::string text = std::string(tx(SettingsUsageLine)) +
                     tx("\n"
                        "Without options, prints every setting as NAME=VALUE as the program loads\n"
                        "it at start, then the folders it uses.\n"
                        "\n"
                        "options:\n"
                        "  --get NAME                print the value of one setting\n"
                        "  --set NAME=VALUE          write a setting; may be given several times. A\n"
                        "                            value the program would not load as given is\n"
                        "                            refused, and then nothing is written\n"
                        "\n"
                        "settings and their values:\n");
  // Listing the rules themselves keeps the help in step with what --set accepts.
  for (const SettingRule& rule : settingRules())
    text += format("  %s\n      %s\n", rule.name, tx(rule.allowed));
  return text;
}

// The only use of usage() and run(), which are local to this file: the command is reached through
// this object.
const CliCommandRegistration registration{{
    "settings",
    N_("print, read or change the stored settings"),
    usage,
    run,
}};
}  // namespace
