// The image library's start: the program's own configuration folder (with
// its resource policy) goes first on MAGICK_CONFIGURE_PATH, then the library
// is started once for the whole process.
#pragma once

#include <string>

// The per-user folder that holds the program's own policy.xml:
// $PELORIN_GIF_CONFIG_DIR/magick when that is set (tests), else
// $XDG_CACHE_HOME/PelorinGIF/magick (default ~/.cache/PelorinGIF/magick).
// It never lies in the program folder, which may be read-only.
std::string magickConfigFolder();

// Writes the policy file, prepends its folder to MAGICK_CONFIGURE_PATH
// (keeping what is there and the system folder after it) and starts the
// library. Idempotent and thread-safe; call it after start-up has set its own
// MAGICK_* variables and before any other image work.
void startMagick();

// The text of the program's policy.xml.
std::string magickPolicyText();
