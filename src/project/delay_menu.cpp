/*
 * Holds the delay menus as tables and carries out their commands. A command id is looked up in the
 * set and adjust tables; the entry's kind then decides whether its seconds are set, added, or
 * asked for through a callback. The scope comes separately in the target, so the same ids serve
 * each scope menu, and delayScopeForMenuText finds the scope from a menu's title.
 */
#include "project/delay_menu.h"

#include "common/command_ids.h"
#include "common/translation.h"

const std::vector<DelayMenuEntry>& delaySetEntries() {
  using K = DelayCommandKind;
  // Static storage keeps the entries in place, so pointers from delayMenuEntry stay valid after it
  // returns. The Ask entry's 0 is a filler that runDelayCommand does not read.
  static const std::vector<DelayMenuEntry> entries = {
      {cmd::Delay01, N_("0.1秒"), K::Set, 0.1f},      {cmd::Delay01 + 1, N_("0.2秒"), K::Set, 0.2f},
      {cmd::Delay01 + 2, N_("0.3秒"), K::Set, 0.3f},  {cmd::Delay01 + 3, N_("0.4秒"), K::Set, 0.4f},
      {cmd::Delay01 + 4, N_("0.5秒"), K::Set, 0.5f},  {cmd::Delay01 + 5, N_("1.0秒"), K::Set, 1.0f},
      {cmd::Delay01 + 6, N_("2.0秒"), K::Set, 2.0f},  {cmd::Delay01 + 7, N_("3.0秒"), K::Set, 3.0f},
      {cmd::Delay50, N_("5.0秒"), K::Set, 5.0f},      {cmd::DelayOther, N_("其它..."), K::Ask, 0},
  };
  return entries;
}

const std::vector<DelayMenuEntry>& delayAdjustEntries() {
  using K = DelayCommandKind;
  // The amounts carry their sign, so runDelayCommand needs no separate case for shortening:
  // "-0.05秒" simply passes -0.05 on.
  static const std::vector<DelayMenuEntry> entries = {
      {cmd::DelayPlus001, N_("+0.01秒"), K::Adjust, 0.01f},
      {cmd::DelayPlus001 + 1, N_("+0.05秒"), K::Adjust, 0.05f},
      {cmd::DelayPlus001 + 2, N_("+0.10秒"), K::Adjust, 0.1f},
      {cmd::DelayPlus001 + 3, N_("+0.20秒"), K::Adjust, 0.2f},
      {cmd::DelayPlus001 + 4, N_("+0.30秒"), K::Adjust, 0.3f},
      {cmd::DelayPlus001 + 5, N_("+0.50秒"), K::Adjust, 0.5f},
      {cmd::DelayPlus100, N_("+1.00秒"), K::Adjust, 1.0f},
      {cmd::DelayMinus001, N_("-0.01秒"), K::Adjust, -0.01f},
      {cmd::DelayMinus001 + 1, N_("-0.05秒"), K::Adjust, -0.05f},
      {cmd::DelayMinus001 + 2, N_("-0.10秒"), K::Adjust, -0.1f},
      {cmd::DelayMinus001 + 3, N_("-0.20秒"), K::Adjust, -0.2f},
      {cmd::DelayMinus001 + 4, N_("-0.30秒"), K::Adjust, -0.3f},
      {cmd::DelayMinus001 + 5, N_("-0.50秒"), K::Adjust, -0.5f},
      {cmd::DelayMinus100, N_("-1.00秒"), K::Adjust, -1.0f},
  };
  return entries;
}

// Ids must be unique across both tables, since the first match wins and the set table is searched
// first.
const DelayMenuEntry* delayMenuEntry(int id) {
  for (const auto* table : {&delaySetEntries(), &delayAdjustEntries()})
    for (const DelayMenuEntry& entry : *table)
      if (entry.id == id) return &entry;
  return nullptr;
}

const std::vector<DelayScopeMenu>& delayScopeMenus() {
  static const std::vector<DelayScopeMenu> menus = {
      {DelayScope::SelectedRows, N_("选中图片延迟")},
      {DelayScope::AllFrames, N_("全部图片延迟")},
      {DelayScope::TransitionFrames, N_("过渡图片延迟")},
      {DelayScope::OrdinaryFrames, N_("非过渡图片延迟")},
  };
  return menus;
}

std::optional<DelayScope> delayScopeForMenuText(const std::string& text) {
  // The limit counts bytes, not characters; what remains must equal a title exactly.
  std::string compared = text.substr(0, 30);
  for (const DelayScopeMenu& menu : delayScopeMenus())
    if (compared == menu.title) return menu.scope;
  return std::nullopt;
}

bool runDelayCommand(FrameList& frames, const DelayTarget& target, int id,
                     const std::function<std::optional<float>()>& askDelay) {
  const DelayMenuEntry* entry = delayMenuEntry(id);
  if (!entry) return false;
  switch (entry->kind) {
    case DelayCommandKind::Set: return setDelayForScope(frames, target, entry->seconds);
    case DelayCommandKind::Adjust: return adjustDelayForScope(frames, target, entry->seconds);
    case DelayCommandKind::Ask: {
      // An empty callback is treated like a cancelled question.
      std::optional<float> seconds = askDelay ? askDelay() : std::nullopt;
      // The test is on the optional, not on the number, so an answer of 0 seconds is still
      // applied, while a cancelled question returns false and leaves the frames alone.
      return seconds && setDelayForScope(frames, target, *seconds);
    }
  }
  return false;
}
