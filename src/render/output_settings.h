// The output parameters chosen in the main window's output panel, plus the
// prepared logo. Read by the render step and the export jobs.
#pragma once

#include <string>

#include "image/wand.h"

struct OutputSettings {
  int width = 400;
  int height = 400;
  bool sizeFromFirstFrame = false;
  int colourListIndex = 3;   // "颜色：" list position, see colourCountForIndex()
  int colourCount = 256;     // 0: no explicit colour reduction
  int backgroundMode = 1;    // 0 transparent, 1 white, 2 black, 3 transparent de-ghosted
  std::string backgroundColour = "#ffffff";
  bool transparencyDitherActive = false;
  float ditherLevel = 0;     // percent, 0 = none
  int uniformityIndex = 0;   // 0 off, 1..10 = 100% .. 10%
  int loopIndex = 0;         // 0 endless, 1..9 plays
  int fontSize = 12;
  bool outlinedText = false;
  bool logoEnabled = false;
  std::string logoPath;
  int logoPosition = 2;
  WandPtr logo;              // prepared by prepareOutput()
  int logoX = 0;
  int logoY = 0;
  float textMarginCenterBottom = 0.15001f;
  float textMarginLeft = 0.06001f;
  float textMarginRight = 0.06001f;
  float textMarginTop = 0.06001f;
  float textMarginBottom = 0.06001f;
};

// "none" for modes 0 and 3, "#000000" for 2, "#ffffff" otherwise; also sets
// transparencyDitherActive.
void applyBackgroundMode(OutputSettings& settings, int mode);
