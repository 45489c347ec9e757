// The delay menus of the frame list: the entries of the shared delay menu and
// of the quick delay menu, the scope each scope sub-menu stands for, and the
// command behind each entry.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/translation.h"
#include "project/frame_delay.h"

enum class DelayCommandKind {
  Set,     // setDelayForScope with `seconds`
  Ask,     // "其它...": the "设置帧延迟" dialog, then setDelayForScope
  Adjust,  // adjustDelayForScope with `seconds` as the step
};

struct DelayMenuEntry {
  int id;
  const char* text;
  DelayCommandKind kind;
  float seconds;
};

// The nine set values (35310..35318) and "其它..." (35319), as the shared
// delay menu and the quick delay menu both list them.
const std::vector<DelayMenuEntry>& delaySetEntries();
// The "调整" sub-menu: seven "+" steps, then (after a separator) seven "-".
const std::vector<DelayMenuEntry>& delayAdjustEntries();
inline const char* const DelayAdjustMenuTitle = N_("调整");
// The entry of a command identifier, or null.
const DelayMenuEntry* delayMenuEntry(int id);

// The four scope sub-menus of the frame list menu, in their order there.
struct DelayScopeMenu {
  DelayScope scope;
  const char* title;
};
const std::vector<DelayScopeMenu>& delayScopeMenus();
// The scope a highlighted menu text selects; other texts leave the scope
// unchanged (nullopt). At most 30 bytes of the text are compared.
std::optional<DelayScope> delayScopeForMenuText(const std::string& text);

// Runs a delay entry for the target. `askDelay` runs the dialog (nullopt
// when it is cancelled). True when the frames' delays were set, so the
// window refreshes its selection-dependent controls.
bool runDelayCommand(FrameList& frames, const DelayTarget& target, int id,
                     const std::function<std::optional<float>()>& askDelay);
