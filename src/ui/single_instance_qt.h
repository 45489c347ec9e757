// One program for each user and desktop: a second start hands its files to
// the window that is already open and ends.
#pragma once

#include <string>
#include <vector>

class MainWindow;

// The socket the running program listens on; "" where a second start has
// no window to come to (the offscreen platform).
std::string instanceSocketPath();

// True when a program running on this desktop took the files (none: it
// only comes to the front); this start then ends.
bool handToRunningProgram(const std::vector<std::string>& files);

// Takes later starts' files into `window` and brings it to the front.
void listenForLaterStarts(MainWindow& window);

// Opens the files as drops on the window would (pictures in order, a video
// or an animated GIF in its import), one after the other, each once the
// window is free of a running job or dialog.
void openFilesInWindow(MainWindow& window, const std::vector<std::string>& files);
