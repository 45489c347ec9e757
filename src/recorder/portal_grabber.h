// Grabs the recorder's area from the desktop portal's monitor stream, for a
// Wayland desktop where the screen cannot be read through X11. The area's
// place on the stream is found by the pattern the recorder's frame is drawn
// in, searched for again whenever the frame is no longer where it was.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "recorder/portal_screencast.h"
#include "recorder/screen_grabber.h"

class PipeWireStream;

// The restore token the portal gave last, kept in the settings store.
inline const char* const PortalTokenName = "screen_record_portal_restore_token";
std::string loadPortalRestoreToken();
void savePortalRestoreToken(const std::string& token);

class PortalGrabber {
public:
  // Asks the portal for a monitor (the user may see the desktop's dialog),
  // with the pointer drawn in by the compositor when `withPointer`, and
  // waits for the stream's first picture.
  explicit PortalGrabber(bool withPointer);
  ~PortalGrabber();
  PortalGrabber(const PortalGrabber&) = delete;
  PortalGrabber& operator=(const PortalGrabber&) = delete;

  PortalOutcome outcome() const { return outcome_; }
  bool ok() const { return outcome_ == PortalOutcome::Started && stream_; }
  const std::string& error() const { return error_; }

  // The area's size is what counts; where it lies is found on the stream.
  // False (and a black image) until the frame has been found, and again
  // once it has been missing longer than a moment (covered, hidden, off
  // the shared screen), until it is found again.
  bool grabFrame(const GrabArea& area, ScreenImage& image);
  // Waits, at most timeoutMs, until the frame around an area of `area`'s
  // size is on the stream (a frame on a monitor the user did not share never
  // is). error() says so when it is not.
  bool waitForFrame(const GrabArea& area, int timeoutMs);
  // Where the area was last found on the stream.
  bool located(GrabArea& area) const;

private:
  PortalScreenCast portal_;
  std::unique_ptr<PipeWireStream> stream_;
  PortalOutcome outcome_ = PortalOutcome::Failed;
  std::string error_;
  ScreenImage picture_;
  GrabArea found_;
  bool haveFound_ = false;
  // Since when the frame has not been where it was last seen, nor anywhere.
  std::optional<std::chrono::steady_clock::time_point> missingSince_;
};
