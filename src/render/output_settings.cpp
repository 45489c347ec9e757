#include "render/output_settings.h"

void applyBackgroundMode(OutputSettings& settings, int mode) {
  settings.backgroundMode = mode;
  // Modes 0 "透明" and 3 "透明 - 强制去重影" keep the background transparent.
  bool transparent = mode == 0 || mode == 3;
  if (transparent)
    settings.backgroundColour = "none";
  else if (mode == 2)
    settings.backgroundColour = "#000000";
  else
    settings.backgroundColour = "#ffffff";
  settings.transparencyDitherActive = transparent;
}
