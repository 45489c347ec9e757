// Frame files written fast: the wand's current image as an 8-bit PNG with
// a light compression (rows as differences, runs only), its strips of rows
// deflated side by side. The
// image library's own PNG writer holds one lock for the whole process, so
// frames written side by side through it take turns; this one runs on every
// thread at once. For temporary frame files, which are read back and deleted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "image/wand.h"

// Writes to the open descriptor (RGBA when the image has alpha, else RGB).
// True on success; otherwise errno says why (EIO for an encoder failure).
bool writeFastPng(MagickWand* wand, int fd);

// Puts row `y` of a picture, 8 bits a channel, into `out`; false on a
// failure. Called from several threads at once, for different rows.
using PngRows = std::function<bool(size_t y, uint8_t* out)>;

// The same for a picture made row by row as the file is written, RGBA
// when `alpha`, else RGB: each strip's rows are made on its own thread.
bool writeFastPng(size_t width, size_t height, bool alpha, const PngRows& rows, int fd);
