// The common road of the webp and apng commands: the image command's line,
// checks and frames, then the animation export instead of the GIF's.
#pragma once

#include <string>
#include <vector>

#include "video/animation_export.h"

// Runs `name` ("webp" or "apng") with its arguments; the exit status.
int runAnimationCommand(const char* name, AnimationFormat format,
                        const std::vector<std::string>& args);

// The usage of the command for `format`.
std::string animationUsage(AnimationFormat format);
