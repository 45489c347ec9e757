// F8 and F9 on a Wayland desktop, through the desktop portal's global
// shortcuts (org.freedesktop.portal.GlobalShortcuts on the session bus): the
// compositor hands the keys over whichever window has the focus, once the
// portal has bound them to our session.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/translation.h"

// One shortcut as it is asked for: the id the portal names it by in its
// signals, what it does (in the user's language) and the key we would like.
struct PortalShortcut {
  std::string id;
  std::string description;
  std::string preferredTrigger;
};

inline const char* const RecordShortcutId = "record";
inline const char* const StopShortcutId = "stop";

// The recorder's two shortcuts, F8 and F9, described in the user's language.
std::vector<PortalShortcut> recorderShortcuts();

class PortalShortcuts {
public:
  // Called on the portal's own thread.
  struct Handlers {
    std::function<void(const std::string& id)> activated;
    // Once: whether the portal bound the shortcuts (false when it refused,
    // failed or did not answer).
    std::function<void(bool bound)> bound;
  };

  PortalShortcuts();
  ~PortalShortcuts();  // closes the session
  PortalShortcuts(const PortalShortcuts&) = delete;
  PortalShortcuts& operator=(const PortalShortcuts&) = delete;

  // False when no portal on the session bus offers global shortcuts; then
  // nothing is started. Otherwise the session is made and the shortcuts are
  // bound on the portal's thread, which tells `bound` how that went.
  bool start(std::vector<PortalShortcut> shortcuts, Handlers handlers);
  void stop();
  bool running() const { return thread_.joinable(); }

private:
  void run();
  struct Bus;
  std::unique_ptr<Bus> bus_;
  std::vector<PortalShortcut> shortcuts_;
  Handlers handlers_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
};

namespace portal_texts {
inline const char* const RecordShortcut = N_("屏幕录制：开始录制");
inline const char* const StopShortcut = N_("屏幕录制：停止录制");
}  // namespace portal_texts
