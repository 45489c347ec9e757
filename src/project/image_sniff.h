// The quick file-type check: an image's kind from its first bytes, without
// decoding it.
#pragma once

#include <cstdio>
#include <string>

enum SniffResult : int {
  SniffCannotOpen = 0,
  SniffAnimatedGif = -1,
  SniffUnrecognised = -2,
  SniffJpeg = 113,
  SniffPng = 114,
  SniffStillGif = 115,
  SniffBmp = 116,
};

// 0 cannot open; -1 animated GIF; -2 unrecognised; positive when usable.
int sniffImageFile(const std::string& path);

// Why the file cannot be opened as a picture: the system's reason ("No such
// file or directory"), or that it is no regular file.
std::string cannotOpenReason(const std::string& path);

// Opens a regular file for reading in byte mode; null for anything else, so
// that a pipe or a device never blocks the add.
std::FILE* openImageFile(const std::string& path);
