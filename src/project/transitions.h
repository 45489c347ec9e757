// Cross-fade transition frames between a frame and the one that follows it.
#pragma once

#include <string>
#include <vector>

#include "project/add_images.h"

// Delay of each generated frame for N = 1..9 in-between frames.
float transitionDelay(int frameCount);

// After every selected row, N (1..9) frames blending it into the next frame
// (the last row blends into row 0), written as PNG files into the WorkFolder
// and inserted as transition frames. `backgroundColour` is the output
// background ("none", "#ffffff", ...). Gives false when nothing was added:
// the limit was refused, or a source image could not be read or a frame
// file not written, or context.stop was set; then the list and the work
// folder are left as they were before the command.
bool addTransitions(AddContext& context, int frameCount, const std::vector<int>& selectedRows,
                    const std::string& backgroundColour);

// Removes every transition frame; gives the number removed.
int removeAllTransitions(FrameList& frames);
