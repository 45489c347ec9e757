// How far two pictures are apart, for finding repeated frames.
#pragma once

#include <string>

// The mean difference of the two files' pixels (red, green, blue and alpha),
// from 0 (the same) to 1; pictures of different sizes, or a file that cannot
// be read, count as 1 (never the same).
double pictureDifference(const std::string& pathA, const std::string& pathB);
