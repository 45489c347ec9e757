/*
 * Converts the caption margins between fractions, field texts and stored settings, and checks what
 * was typed. The table and the arrays share the dialog's order, so one index selects setting name,
 * messages and value together. checkMarginFields stops at the first fault and changes nothing
 * outside its result; applyMargins writes to the live settings and the store.
 */
#include "app/margin_rules.h"

#include <cctype>
#include <cstdlib>

#include "app/settings.h"
#include "common/text.h"
#include "common/translation.h"
#include "net/margin_rule.h"
#include "platform/registry.h"
#include "render/output_settings.h"

namespace {

constexpr size_t FieldCharacters = 7;

struct MarginField {
  const char* settingName;
  const char* emptyMessage;
  const char* invalidMessage;
  const char* rangeMessage;
};

const MarginField Fields[MarginFieldCount] = {
    {settings_names::MarginCenterBottom, N_("请输入【加文字】 位置：【中间下方】的【下边距】"),
     N_("输入的【加文字】 位置：【中间下方】的【下边距】有误！\n\n请输入一个数值, 支持小数。"),
     N_("输入的【加文字】 位置：【中间下方】的下边距有误！\n\n请输入一个 0.01 ～ 49.99 范围内的值, 支持小数。")},
    {settings_names::MarginLeft, N_("请输入【左边距】"),
     N_("输入的【左边距】有误！\n\n 请输入一个数值, 支持小数。"),
     N_("输入的【左边距】有误！\n\n请输入一个 0.01 ～ 49.99 范围内的值, 支持小数。")},
    {settings_names::MarginRight, N_("请输入【右边距】"),
     N_("输入的【右边距】有误！\n\n请输入一个数值, 支持小数。"),
     N_("输入的【右边距】有误！\n\n请输入一个 0.01 ～ 49.99 范围内的值, 支持小数。")},
    {settings_names::MarginTop, N_("请输入【上边距】"),
     N_("输入的【上边距】有误！\n\n请输入一个数值, 支持小数。"),
     N_("输入的【上边距】有误！\n\n请输入一个 0.01 ～ 49.99 范围内的值, 支持小数。")},
    {settings_names::MarginBottom, N_("请输入【下边距】"),
     N_("输入的【下边距】有误！\n\n请输入一个数值, 支持小数。"),
     N_("输入的【下边距】有误！\n\n请输入一个 0.01 ～ 49.99 范围内的值, 支持小数。")},
};

// Starts from a fresh result, so a refusal carries no fractions converted before the fault was
// met.
MarginCheck refuse(const char* message, int field) {
  MarginCheck check;
  check.message = tx(message);
  check.focusField = field;
  return check;
}

}  // namespace

MarginFractions currentMargins(const OutputSettings& output) {
  return {output.textMarginCenterBottom, output.textMarginLeft, output.textMarginRight,
          output.textMarginTop, output.textMarginBottom};
}

MarginFractions defaultMargins() {
  const CaptionMargins& known = knownDefaultMargins();
  return {known.centerBottom, known.left, known.right, known.top, known.bottom};
}

std::string marginFieldText(float fraction) { return format("%0.2f", fraction * 100); }

// The small addition guards against the truncation on saving: 6 gives about 0.060001, which times
// 10000 is 600.01 and is stored as 600, where a float just below 0.06 would give 599. The field
// still shows 6.00.
float marginFromPercent(double percent) {
  return static_cast<float>(static_cast<float>(percent) / 100 + 0.000001);
}

MarginCheck checkMarginFields(const MarginTexts& texts) {
  MarginTexts trimmed;
  for (int i = 0; i < MarginFieldCount; ++i) {
    // Cut before trimming, so leading blanks use up part of the seven characters: three blanks and
    // "12.345" leave "12.3".
    trimmed[i] = trim(texts[i].substr(0, FieldCharacters));
    if (trimmed[i].empty()) return refuse(Fields[i].emptyMessage, i);
    if (!isDecimalNumberText(trimmed[i])) return refuse(Fields[i].invalidMessage, i);
  }
  MarginCheck check;
  // A second loop, so a missing or malformed entry in any field is reported before a range fault:
  // with 60 in the first field and the second empty, the message is about the second.
  for (int i = 0; i < MarginFieldCount; ++i) {
    const double percent = std::atof(trimmed[i].c_str());
    // Both ends are refused, and so are negative numbers, which the number check lets through.
    if (percent <= 0 || percent >= 50) return refuse(Fields[i].rangeMessage, i);
    check.fractions[i] = marginFromPercent(percent);
  }
  check.ok = true;
  return check;
}

void applyMargins(OutputSettings& output, const MarginFractions& fractions) {
  float* fields[MarginFieldCount] = {&output.textMarginCenterBottom, &output.textMarginLeft,
                                     &output.textMarginRight, &output.textMarginTop,
                                     &output.textMarginBottom};
  for (int i = 0; i < MarginFieldCount; ++i) {
    *fields[i] = fractions[i];
    writeRegistryDword(RegistryRoot::CurrentUser, SettingsKey, Fields[i].settingName,
                       static_cast<uint32_t>(marginToStored(fractions[i])));
  }
}
