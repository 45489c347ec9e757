// The caption margins the vendor's server may update: its new defaults
// replace the known defaults, and the user's margins too where the user
// still has the known defaults.
#pragma once

#include "render/caption.h"

struct OutputSettings;

// The defaults known for this run (the margin dialog offers them); they
// start at the built-in ones. Process-wide; changed only on the
// user-interface thread.
CaptionMargins& knownDefaultMargins();

void setMargins(OutputSettings& output, const CaptionMargins& margins);

enum class MarginRuleResult {
  SameDefaults,        // the offered defaults equal the known ones
  OutOfRange,          // an offered value is not strictly between 0 and 0.5
  DefaultsOnly,        // new defaults; the user's own margins stay
  DefaultsAndMargins,  // new defaults, and the user's margins follow them
};

// Compares at a resolution of 1/10000 (centre-bottom truncated, the others
// rounded), then updates `known` and, where it equals `known`, `current`.
MarginRuleResult applyMarginRule(const CaptionMargins& offered, CaptionMargins& known,
                                 CaptionMargins& current);
