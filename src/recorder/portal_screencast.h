// A screen-cast session with the desktop portal (org.freedesktop.portal.
// ScreenCast on the session bus): the user picks a monitor in the desktop's
// own dialog (or the portal remembers the choice through a restore token),
// and the portal hands over a PipeWire connection with the monitor's stream.
#pragma once

#include <memory>
#include <string>

#include "common/translation.h"

// The portal's cursor modes.
enum class PortalCursor { Hidden = 1, Embedded = 2 };

struct PortalRequest {
  PortalCursor cursor = PortalCursor::Hidden;
  std::string restoreToken;  // from an earlier session; may be empty
  int answerTimeoutMs = 300000;  // how long the user may take in the dialog
};

// How a session attempt ended.
enum class PortalOutcome { Started, NoPortal, Refused, Failed };

struct PortalStream {
  int pipeWireFd = -1;  // owned by the session
  unsigned nodeId = 0;
  int width = 0, height = 0;  // as the portal gave them, 0 when it did not
  std::string restoreToken;   // the token to keep for the next session, if any
  bool cursorEmbedded = false;
};

class PortalScreenCast {
public:
  PortalScreenCast();
  ~PortalScreenCast();  // closes the session and the PipeWire connection
  PortalScreenCast(const PortalScreenCast&) = delete;
  PortalScreenCast& operator=(const PortalScreenCast&) = delete;

  // Creates the session, selects one monitor, starts it and opens the
  // PipeWire remote. error() says what went wrong otherwise.
  PortalOutcome start(const PortalRequest& request);
  const PortalStream& stream() const { return stream_; }
  const std::string& error() const { return error_; }

private:
  struct Bus;
  std::unique_ptr<Bus> bus_;
  PortalStream stream_;
  std::string error_;
};

// Why a screen cast could not be had, as the user reads it (inside the
// recorder's message, so in its language through and through).
namespace portal_texts {
inline const char* const NoSessionBus = N_("没有会话总线");
inline const char* const NoPortal = N_("会话总线上没有屏幕共享接口");
inline const char* const UserRefused = N_("用户拒绝了屏幕共享");
inline const char* const PortalRefused = N_("屏幕共享接口拒绝了请求");
inline const char* const CannotListen = N_("无法接收屏幕共享接口的回答");
inline const char* const CannotCall = N_("无法向屏幕共享接口发出请求");
inline const char* const CallFailed = N_("屏幕共享接口返回了错误");
inline const char* const NoAnswer = N_("屏幕共享接口没有回答");
inline const char* const NoStream = N_("屏幕共享接口没有提供视频流");
inline const char* const NoPipeWire = N_("无法连接到屏幕共享的视频流");
inline const char* const NoPicture = N_("屏幕共享的视频流没有送来画面");
inline const char* const FrameNotShared = N_("在共享的屏幕上找不到录制框");
}  // namespace portal_texts

// Whether a portal with the ScreenCast interface answers on the session bus.
bool portalScreenCastAvailable();
