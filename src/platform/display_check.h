// Whether the window program has a display to open its windows on, asked
// before the toolkit starts (which aborts the process when it has none).
#pragma once

#include <string>

// "" when a window can be shown: a Wayland compositor or an X server that
// accepts a connection, or a Qt platform that needs none (offscreen). Else
// why not, for the message ("DISPLAY is not set", "cannot connect to :5").
std::string displayProblem();
