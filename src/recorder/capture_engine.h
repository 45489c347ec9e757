// The capture thread: grabs the recorder's area at a fixed rate, encodes
// every grab as JPEG or PNG in memory and appends it to the Recording with
// the time it was grabbed, until the user stops or 60 seconds' worth of
// frames are held. When the encoders cannot keep up, grabs wait for room and
// come later; each keeps its true time, so the saved recording still plays
// at the speed it was made.
#pragma once

#include <functional>
#include <string>
#include <thread>

#include "app/settings.h"
#include "recorder/recording.h"
#include "recorder/screen_grabber.h"

// Milliseconds between grabs: 1000 / rate in whole milliseconds.
int captureInterval(int framesPerSecond);
// The most frames one recording holds: rate x 60.
int frameLimit(int framesPerSecond);
// What the elapsed label shows once `frames` are held (whole seconds).
int elapsedSeconds(int intervalMs, int frames);
// The label while the last grabs are encoded: "编码中 n / N".
std::string encodingText(int encoded, int total);
// The slot of the pace the next grab waits for: one on from the last one, or
// the one nearest to now when the last grab came late, so that late grabs
// are not followed by a burst that catches up.
long long nextCaptureSlot(long long lastSlot, double msSinceFirst, int intervalMs);

// Figures the benchmark reads (milliseconds).
struct CaptureStats {
  int frames = 0;
  double grabTotal = 0, grabWorst = 0;
  double encodeTotal = 0, encodeWorst = 0;
  int encoderThreads = 0;
  bool sharedMemory = false;
  bool throughPortal = false;  // the pictures came from the desktop portal
  int pauses = 0;              // times the recording waited for its frame
  GrabArea streamArea;         // where the area was found on the portal's stream
};

// Where the pictures come from: the X11 screen, or the desktop portal's
// monitor stream (a Wayland desktop), falling back to the X11 screen when
// the portal or PipeWire is missing or the user refuses.
enum class CaptureSource { X11Screen, DesktopPortal };

// The desktop portal on a Wayland session that offers screen casts, else the
// X11 screen.
CaptureSource captureSourceForDesktop();

struct CaptureJob {
  Recording* recording = nullptr;
  RecorderState* state = nullptr;
  GrabArea area;  // physical screen pixels
  int framesPerSecond = 10;
  RecordingOptions options;
  // Called on the capture thread: the elapsed label's new text ("%d秒").
  std::function<void(const std::string&)> showElapsed;
  // Called on the capture thread once every frame is in the Recording and
  // nothing shared is touched any more.
  std::function<void()> ended;
  // Called on the capture thread after each grab with the frames held.
  std::function<void(int)> frameCaptured;
  // Called on the capture thread after the last grab while grabs still wait
  // for their encoding: the label's text "编码中 n / N", again as each one is
  // done.
  std::function<void(const std::string&)> showEncoding;
  // Called on an encoder thread before each grab is encoded (tests slow the
  // encoding down with it).
  std::function<void(int)> encodingFrame;
  CaptureStats* stats = nullptr;  // may be null
  CaptureSource source = CaptureSource::X11Screen;
  // Called on the capture thread when the portal could not be used and the
  // X11 screen is read instead (why, in the portal's words).
  std::function<void(const std::string&)> portalFallback;
  // Called on the capture thread when the recorder's frame went missing from
  // the portal's stream (true: the recording waits, nothing is recorded)
  // and when it is found again (false).
  std::function<void(bool)> framePaused;
};

// Starts a recording: the state becomes 1, the previous recording's frames
// are released, and the capture thread starts with captureLoop(job). False
// when the thread cannot be started; the state is then 2 and nothing runs.
bool startCapture(const CaptureJob& job, std::thread& thread);

// The capture thread's body; also run directly by tests.
void captureLoop(const CaptureJob& job);
