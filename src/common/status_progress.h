// The progress line in part 1 of the main window's status bar.
#pragma once

#include <string>

// The text formatted with done and total, a space, and a bar of ellipsis
// characters ("…") whose length shrinks as the text grows: units =
// (102 - text length in GBK bytes) * done / total, one "…" per 2 units.
std::string statusProgressText(const char* format, int done, int total);
// Writes that text into status bar part 1.
void showStatusProgress(const char* format, int done, int total);
