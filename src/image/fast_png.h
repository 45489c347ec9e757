// Frame files written fast: the wand's current image as an 8-bit PNG with
// a light compression (rows as differences, runs only), its strips of rows
// deflated side by side. The
// image library's own PNG writer holds one lock for the whole process, so
// frames written side by side through it take turns; this one runs on every
// thread at once. For temporary frame files, which are read back and deleted.
#pragma once

#include "image/wand.h"

// Writes to the open descriptor (RGBA when the image has alpha, else RGB).
// True on success; otherwise errno says why (EIO for an encoder failure).
bool writeFastPng(MagickWand* wand, int fd);
