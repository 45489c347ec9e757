// The recorder window's geometry rules: where the bar goes, what the capture
// area is, how far the window may be moved and sized, and how the rate,
// width and height fields take what the user typed. Client coordinates are
// logical pixels, as the window system hands them to the window.
#pragma once

#include <optional>
#include <string>

inline constexpr int BarHeight = 27;
inline constexpr int WideThreshold = 440;  // a client this wide holds the bar
inline constexpr int ToolWindowWidth = 446;
inline constexpr int ToolWindowHeight = 29;
inline constexpr int MinCaptureWidth = 128;
inline constexpr int MinCaptureHeight = 32;
inline constexpr int FirstClientWidth = 440;
inline constexpr int FirstClientHeight = 263;
inline constexpr int MaxRate = 30;

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  int right() const { return x + width; }
  int bottom() const { return y + height; }
  bool operator==(const Rect&) const = default;
};

bool isWideLayout(int clientWidth);
// The client area less the bar's rows in the wide layout.
int captureHeight(int clientWidth, int clientHeight);
// The area of a see-through recorder (a Wayland desktop, where the window is
// drawn with its own transparency): inside the client less the bar, less a
// ring `ring` pixels thick that the window draws around it, in client
// coordinates.
Rect ringedCaptureArea(int clientWidth, int clientHeight, int ring);
// The client size that gives a ringed area of `areaWidth` x `areaHeight`.
int clientWidthForRingedArea(int areaWidth, int ring);
int clientHeightForRingedArea(int clientWidth, int areaHeight, int ring);

// The smallest client height: 32 with the tool window, 59 with the bar inside.
int minimumClientHeight(bool toolWindowShown);

// Where the bar's moving controls go, in bar coordinates, and the bar in its
// parent (the recorder's client area or the tool window).
struct BarPlacement {
  bool wide = false;
  Rect bar, elapsed, record, stop;
};
BarPlacement barPlacement(int clientWidth, int clientHeight);
// Where the label goes while the last grabs are encoded: over the record and
// stop buttons too, which have nothing to offer then, so that the count fits.
Rect encodingLabelPlace(const BarPlacement& placement);

// What a size notice does to the window besides placing the bar.
struct LayoutState {
  bool toolWindowShown = false;
  bool skipNextShrink = false;
};
struct LayoutStep {
  BarPlacement placement;
  int heightChange = 0;  // rows the window grows (+27) or shrinks (-27), no move
  bool showToolWindow = false;
  bool hideToolWindow = false;
};
// Updates `state` for the new client size.
LayoutStep layoutForSize(int clientWidth, int clientHeight, bool maximized, LayoutState& state);

// Display scaling: physical screen pixels against the logical pixels the
// window is placed in.
struct DisplayScaling {
  bool on = false;
  float sx = 1.0f, sy = 1.0f;
};
DisplayScaling measureScaling(int physicalWidth, int physicalHeight, int logicalWidth,
                              int logicalHeight);

// The area captured for a client at (originX, originY) on the screen, in
// physical pixels. With scaling the area is inset by one logical pixel on a
// side that is not at the screen's edge.
struct CaptureArea {
  int x = 0, y = 0, width = 0, height = 0;
};
CaptureArea captureArea(int originX, int originY, int clientWidth, int clientHeight,
                        const DisplayScaling& scaling);

// A size as the width or height field shows it: the physical size captured
// when scaling is on. `originBeyondEdge`: the client's left (top) edge lies
// right of (below) the screen's edge.
int shownSize(int size, bool originBeyondEdge, float factor, bool scalingOn);

// The client rectangle after a move, kept on the screen: left edge not left
// of 0, right edge not beyond the screen's width, the capture area's bottom
// not below the screen's height. The top is free.
Rect constrainMove(const Rect& client, bool toolWindowShown, int screenWidth, int screenHeight);

// Arrow keys on the recorder: one pixel of moving, or with Ctrl of sizing at
// the right or bottom edge. Nothing when the rule refuses the step.
enum class ArrowKey { Left, Up, Right, Down };
std::optional<Rect> arrowKeyStep(ArrowKey key, bool ctrl, const Rect& client,
                                 bool toolWindowShown, int screenWidth, int screenHeight);

// The rate field on losing focus: digits for 1..30 stay, above 30 becomes
// "30", anything else (empty, 0, other characters) the remembered text.
std::string committedRateText(const std::string& text, const std::string& remembered);

// The width or height field on losing focus or Enter. Nothing to do when the
// text is the remembered one; otherwise the text to show and the value.
struct SizeCommit {
  bool resize = false;  // the window takes `value`
  std::string text;     // what the field shows now
  int value = 0;
};
SizeCommit commitSizeText(const std::string& text, const std::string& remembered, int minimum,
                          int limit);

// The rate field's value (1..30) as the capture reads it.
int rateFromText(const std::string& text);
