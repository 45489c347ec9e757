// The caption renderer: one frame's text as a transparent image and its place
// on the output frame. Margins are fractions of a 400 x 400 reference frame.
#pragma once

#include <string>

#include "image/wand.h"

struct OutputSettings;

// In the order of the settings store: centre-bottom, left, right, top, bottom.
struct CaptionMargins {
  float centerBottom = 0.15001f;
  float left = 0.06001f;
  float right = 0.06001f;
  float top = 0.06001f;
  float bottom = 0.06001f;
};

CaptionMargins captionMargins(const OutputSettings& settings);

struct CaptionRequest {
  int width = 0;   // output frame
  int height = 0;
  std::string text;        // UTF-8
  std::string backColour;  // "#rrggbb"
  std::string fillColour;  // "#rrggbb"
  std::string fontFile;    // a font file path, never a font name
  int fontSize = 12;
  unsigned position = 4;   // 0..5; any other value counts as 4
  bool outlined = false;
  CaptionMargins margins;
};

struct CaptionImage {
  WandPtr image;  // w x h, transparent apart from the letters
  double x = 0;   // top-left corner on the output frame
  double y = 0;
};

// Creates all its library objects per call, so captions of different frames
// can be drawn on different threads at once. An empty image when the library
// fails (nothing is shown: the frame is then drawn without its caption).
CaptionImage renderCaption(const CaptionRequest& request);

// The caption image size for font metrics, as the renderer computes it.
struct CaptionSize {
  int width;
  int height;
};
CaptionSize captionSize(double ascent, double descent, double originX, bool outlined);
