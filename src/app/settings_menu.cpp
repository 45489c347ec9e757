/*
 * Builds the settings menu as plain data and carries out the commands behind it. settingsMenuLines
 * turns the current settings into nested lines, and runSettingsMenuCommand takes the id of a
 * chosen entry, changes the value in memory, writes it to the registry and tells the window what
 * is left to do. The check marks come from the same fields the commands change, so the lines have
 * to be built again after a command. The language is the exception: it is stored and read back
 * through the language functions, not through Settings.
 */
#include "app/settings_menu.h"

#include "app/language.h"
#include "common/command_ids.h"
#include "common/services.h"
#include "common/text.h"
#include "common/translation.h"
#include "platform/registry.h"

namespace names = settings_names;

namespace {
using Line = SettingsMenuLine;
using Kind = SettingsMenuLine::Kind;

Line entry(int id, const char* text, bool checked) { return {Kind::Entry, id, text, checked, {}}; }
Line separator() { return {Kind::Separator, 0, "", false, {}}; }
Line submenu(const char* title, std::vector<Line> lines) {
  return {Kind::Submenu, 0, title, false, std::move(lines)};
}

// The write's result is dropped: if the registry refuses the value, the setting still holds in
// memory for this run.
void writeDword(const char* name, int value) {
  writeRegistryDword(RegistryRoot::CurrentUser, SettingsKey, name, static_cast<uint32_t>(value));
}

// The size passed on counts the terminating zero, so "0.2" is written as 4 bytes.
void writeText(const char* name, const std::string& text) {
  writeRegistryString(RegistryRoot::CurrentUser, SettingsKey, name, text.c_str(), text.size() + 1);
}

// The three offered default delays, compared in single precision.
int presetDelayIndex(float delay) {
  // The presets must stay float literals: 0.1 as a double differs from 0.1f, and the exact
  // comparison below would then fail for a delay set from the menu.
  const float presets[] = {0.1f, 0.2f, 0.3f};
  for (int i = 0; i < 3; ++i)
    if (delay == presets[i]) return i;
  // -1 tells defaultDelayMenu that the delay needs a line of its own.
  return -1;
}

// Modes 1, 2 and 3 have their own entries and every other value counts as transparent, so exactly
// one entry is checked even for an unexpected stored number.
Line backgroundMenu(int mode) {
  return submenu(tx("gif背景填充色"), {entry(cmd::FillWhite, tx("白色"), mode == 1),
                                    entry(cmd::FillBlack, tx("黑色"), mode == 2),
                                    entry(cmd::FillTransparent, tx("透明"), mode != 1 && mode != 2 && mode != 3),
                                    entry(cmd::FillTransparentForced, tx("透明 - 强制去重影"), mode == 3)});
}

Line defaultDelayMenu(float delay) {
  int preset = presetDelayIndex(delay);
  std::vector<Line> lines = {entry(cmd::DefaultDelay01, tx("0.1秒"), preset == 0),
                             entry(cmd::DefaultDelay02, tx("0.2秒"), preset == 1),
                             entry(cmd::DefaultDelay03, tx("0.3秒"), preset == 2)};
  // A delay outside the presets gets an extra checked entry, so the menu still shows the value in
  // force: 0.25 is listed as 0.25 seconds. The entry copies the text into its line before the
  // formatted temporary is gone.
  if (preset == -1)
    lines.push_back(entry(cmd::DefaultDelayCustom, format(tx("%0.2f秒"), delay).c_str(), true));
  lines.push_back(separator());
  lines.push_back(entry(cmd::DefaultDelayOther, tx("其它..."), false));
  return submenu(tx("gif默认帧延迟"), std::move(lines));
}

// Any mode other than 1 or 2 shows as blank, which keeps one entry checked for unknown values.
Line fileNameMenu(int mode) {
  return submenu(tx("生成gif的默认文件名"), {entry(cmd::FileNameBlank, tx("空白"), mode != 1 && mode != 2),
                                         entry(cmd::FileNameTime, tx("当前时间"), mode == 1),
                                         entry(cmd::FileNameFirstImage, tx("第一张图片的文件名"), mode == 2)});
}

// Only 0 and 1 are lower profiles; any other stored number is shown as High, matching how Settings
// describes the field.
Line profileMenu(int profile) {
  return submenu(tx("mp4视频画质级别"),
                 {entry(cmd::ProfileHigh, tx("High - 高级画质"), profile != 0 && profile != 1),
                  entry(cmd::ProfileMain, tx("Main - 主流画质"), profile == 1),
                  entry(cmd::ProfileBaseline, tx("Baseline - 基本画质"), profile == 0)});
}

Line closeMenu(int action, bool trayAvailable) {
  std::vector<Line> lines = {entry(cmd::CloseExits, tx("退出程序"), action == 0),
                             entry(cmd::CloseHidesToTray, tx("窗口隐藏到系统托盘中"), action != 0)};
  // Without a tray the note is added but the check marks stay as stored, so the user's choice is
  // still there on a desktop that has one.
  if (!trayAvailable) {
    lines.push_back(separator());
    lines.push_back({Kind::Note, 0, tx(NoTrayNote), false, {}});
  }
  return submenu(tx("关闭窗口时"), std::move(lines));
}

// Each language under its own name, so that a person who cannot read the
// current one still finds theirs.
Line languageMenu(LanguageChoice choice) {
  return submenu(tx("语言"), {entry(cmd::LanguageSystem, tx("跟随系统"), choice == LanguageChoice::System),
                             entry(cmd::LanguageChinese, "中文", choice == LanguageChoice::Chinese),
                             entry(cmd::LanguageEnglish, "English", choice == LanguageChoice::English)});
}

// The choice is stored before the message box opens, so it is kept however the box is closed.
void pickLanguage(LanguageChoice choice) {
  storeLanguageChoice(choice);
  showMessage(tx(LanguageNextStart), tx(titles::Notice), MessageIcon::Information);
}

// Goes through applyBackgroundFill instead of setting the mode alone, because the colour for the
// library is derived from the mode and the two must agree.
void setBackground(Settings&, OutputSettings& output, int mode) {
  applyBackgroundFill(output, mode);
  writeDword(names::BackgroundFill, mode);
}

// `delay` and `text` must name the same number: the menu compares the float, while the next start
// parses the text from the registry.
void setPresetDelay(Settings& settings, float delay, const char* text) {
  settings.defaultFrameDelay = delay;
  settings.defaultFrameDelayText = text;
  writeText(names::DefaultFrameDelay, text);
}

// `name` must be the registry value that loadSettings reads into `field`; a wrong pair would only
// show after a restart.
void setInt(int& field, int value, const char* name) {
  field = value;
  writeDword(name, value);
}
}  // namespace

// The background mode is read from `output`, since Settings does not hold it; the language comes
// from its own store.
std::vector<SettingsMenuLine> settingsMenuLines(const Settings& settings,
                                                const OutputSettings& output, bool trayAvailable) {
  return {backgroundMenu(output.backgroundMode),
          defaultDelayMenu(settings.defaultFrameDelay),
          fileNameMenu(settings.defaultFileNameMode),
          separator(),
          entry(cmd::CaptionMargins, tx("【加文字】边距设置"), false),
          separator(),
          profileMenu(settings.h264Profile),
          separator(),
          submenu(tx("制作完成后提示"),
                  {entry(cmd::GifCompletedAlert, tx("gif制作完成后弹出提示框"), settings.gifCompletedAlert != 0),
                   entry(cmd::Mp4CompletedAlert, tx("mp4制作完成后弹出提示框"), settings.mp4CompletedAlert != 0)}),
          separator(),
          closeMenu(settings.closeButtonAction, trayAvailable),
          separator(),
          languageMenu(storedLanguageChoice())};
}

SettingsMenuFollowUp runSettingsMenuCommand(int id, Settings& settings, OutputSettings& output) {
  using F = SettingsMenuFollowUp;
  switch (id) {
    // The modes are 0 transparent, 1 white, 2 black and 3 forced transparent, the same numbers
    // backgroundMenu checks. Each of the four reports DitherListChanged, even when the chosen mode
    // was already set.
    case cmd::FillTransparent: setBackground(settings, output, 0); return F::DitherListChanged;
    case cmd::FillTransparentForced:
      setBackground(settings, output, 3);
      // Shown after the mode is set and stored: the warning informs and does not offer a way back.
      showMessage(tx(ForcedDeghostWarning), tx(titles::Notice), MessageIcon::Warning);
      return F::DitherListChanged;
    case cmd::FillWhite: setBackground(settings, output, 1); return F::DitherListChanged;
    case cmd::FillBlack: setBackground(settings, output, 2); return F::DitherListChanged;
    case cmd::DefaultDelay01: setPresetDelay(settings, 0.1f, "0.1"); return F::None;
    case cmd::DefaultDelay02: setPresetDelay(settings, 0.2f, "0.2"); return F::None;
    case cmd::DefaultDelay03: setPresetDelay(settings, 0.3f, "0.3"); return F::None;
    // This entry stands for the value already in force, so choosing it has nothing to change.
    case cmd::DefaultDelayCustom: return F::None;
    case cmd::DefaultDelayOther: return F::AskDefaultDelay;
    case cmd::FileNameBlank: setInt(settings.defaultFileNameMode, 0, names::DefaultFileName); return F::None;
    case cmd::FileNameTime: setInt(settings.defaultFileNameMode, 1, names::DefaultFileName); return F::None;
    case cmd::FileNameFirstImage:
      setInt(settings.defaultFileNameMode, 2, names::DefaultFileName);
      return F::None;
    case cmd::GifCompletedAlert:
      // Toggles between 0 and 1. Any non-zero stored value counts as on, as in the check mark, so
      // a stored 5 becomes 0 and then 1.
      setInt(settings.gifCompletedAlert, settings.gifCompletedAlert ? 0 : 1, names::GifCompletedAlert);
      return F::None;
    case cmd::Mp4CompletedAlert:
      setInt(settings.mp4CompletedAlert, settings.mp4CompletedAlert ? 0 : 1, names::Mp4CompletedAlert);
      return F::None;
    case cmd::CloseExits: setInt(settings.closeButtonAction, 0, names::CloseButtonStatus); return F::None;
    case cmd::CloseHidesToTray:
      setInt(settings.closeButtonAction, 1, names::CloseButtonStatus);
      return F::None;
    case cmd::ProfileBaseline: setInt(settings.h264Profile, 0, names::H264Profile); return F::None;
    case cmd::ProfileMain: setInt(settings.h264Profile, 1, names::H264Profile); return F::None;
    case cmd::ProfileHigh: setInt(settings.h264Profile, 2, names::H264Profile); return F::None;
    case cmd::CaptionMargins: return F::MarginDialog;
    case cmd::LanguageSystem: pickLanguage(LanguageChoice::System); return F::None;
    case cmd::LanguageChinese: pickLanguage(LanguageChoice::Chinese); return F::None;
    case cmd::LanguageEnglish: pickLanguage(LanguageChoice::English); return F::None;
    default: return F::None;
  }
}

void setDefaultFrameDelay(Settings& settings, float seconds) {
  // Memory keeps the full value while the registry gets two decimals: 0.256 is used as it is in
  // this run and comes back as 0.26 after a restart. `seconds` should lie within 0 to 60, because
  // loadFrameDelay replaces anything else with 0.2.
  std::string text = format("%0.2f", seconds);
  settings.defaultFrameDelay = seconds;
  settings.defaultFrameDelayText = text;
  writeText(names::DefaultFrameDelay, text);
}
