// The update check, once per run on a worker thread: the vendor's server
// says whether a newer version exists (no, offered, or mandatory) and gives
// the current default caption margins.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "common/translation.h"
#include "net/margin_rule.h"

struct OutputSettings;

inline const char* const UpdateQuestion = N_("发现新版本，是否现在去官网下载？");
inline const char* const MandatoryUpdateNotice =
    N_("当前版本已停止使用，请下载安装新版本后再使用。");

// The server's answer: fields separated by "^", field 0 the update flag
// ("true", "false" or "must"), fields 17 to 21 the default margins.
struct UpdateAnswer {
  std::string flag;
  bool hasMarginFields = false;           // field 21 was present
  std::optional<CaptionMargins> margins;  // all five parsed as numbers
};

UpdateAnswer parseUpdateAnswer(const std::string& body);

std::string updateCheckUrl();  // empty without a vendor server
std::string updatePageUrl(bool mandatory);

struct UpdateFetch {
  bool ok = false;
  std::string errorText;  // why there is no answer
  UpdateAnswer answer;
};
// Asks the server (blocking; keep-alive request with its retry).
UpdateFetch fetchUpdateAnswer();

// Asks the update question or shows the mandatory notice, opens the page,
// and for "must" ends the program with exit code 0. Other flags do nothing.
void actOnUpdateFlag(const std::string& flag);

// Runs `task` on the user-interface thread; empty runs it in place.
using UiDispatch = std::function<void(std::function<void()>)>;

// The whole check on the calling thread: fetch, margin rule on `output` and
// the known defaults (through `dispatch`), then act on the flag. Silent on
// every failure.
void checkForUpdate(OutputSettings& output, const UiDispatch& dispatch = {});

// Starts checkForUpdate on its own thread and returns at once; start-up
// calls it once per run. Without a vendor server no thread starts.
// A thread that cannot start gives "启动线程失败" and exit code -1.
void startUpdateCheck(OutputSettings& output, UiDispatch dispatch = {});
