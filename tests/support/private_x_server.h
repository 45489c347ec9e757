// A display of this test's own: tests that put windows on a real X server and
// send it keys or look for windows would otherwise see each other's windows
// when ctest runs them side by side on the one server of the test command.
#pragma once

// Starts an Xvfb for this process and its children and points DISPLAY at it;
// the server ends when the process exits. Keeps the inherited DISPLAY and
// returns false when no server could be started.
bool usePrivateXServer();
