// The rules of the caption margin dialog ("【加文字】边距设置"): the five
// margins shown as percentages, the checks of "确定" and the saving.
#pragma once

#include <array>
#include <string>

struct OutputSettings;

// In the dialog's order: centre-bottom, left, right, top, bottom.
inline constexpr int MarginFieldCount = 5;
using MarginFractions = std::array<float, MarginFieldCount>;
using MarginTexts = std::array<std::string, MarginFieldCount>;

MarginFractions currentMargins(const OutputSettings& output);
// The defaults "全部使用默认值" offers: those the update check last stored
// from the vendor's server, else the built-in ones.
MarginFractions defaultMargins();

// A margin as its field shows it: the percentage with two decimals ("6.00").
std::string marginFieldText(float fraction);
// An entered percentage as the stored fraction p / 100 + 0.000001.
float marginFromPercent(double percent);

struct MarginCheck {
  bool ok = false;
  std::string message;  // title "提示", warning icon
  int focusField = -1;  // the field that gets the focus
  MarginFractions fractions{};
};

// Every field given and a number (an optional "-", a digit, then digits with
// at most one "."), then every value above 0 and below 50, field by field.
MarginCheck checkMarginFields(const MarginTexts& texts);

// Puts the margins in effect and saves them (fraction x 10000, truncated).
void applyMargins(OutputSettings& output, const MarginFractions& fractions);
