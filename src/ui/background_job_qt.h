// Runs engine work that may take long (adding many images, imports) on a
// worker thread while the window keeps painting: the window takes no input,
// the wait cursor shows, and the call returns when the work is done. The
// FrameList's changes reach the rows through the model, on this thread.
#pragma once

#include <functional>

class MainWindow;

void runWindowJob(MainWindow& window, const std::function<void()>& work);
