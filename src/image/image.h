// The only road between the program and the image library.
#pragma once

#include <string>

#include "common/progress.h"
#include "image/image_header.h"
#include "image/wand.h"


// Paths are UTF-8, as the library takes them; no conversion step is needed.
// Every function starts the library (startMagick) if nobody has yet.

// The most pixels a picture may announce in its header: 200 million, more
// than any camera makes (a 60000 x 60000 PNG of 74 bytes would otherwise
// have the library write 29 GB of pixel cache).
inline constexpr long long MaxImagePixels = 200000000;
// The most pixels one read may make in all its pictures together, coalesced
// canvases of a GIF import included: 2 billion (16 GB of pixel cache), room
// for a few hundred full-HD frames, while 60 one-pixel frames on a 14000 x
// 14000 screen (a 1.4 KB file, 11.8 billion pixels once coalesced) are refused.
inline constexpr long long MaxDecodePixels = 2000000000;

// Every read goes through an open regular file: a name is never taken as
// an instruction, and a pipe or device is refused instead of blocking.
// 1 on success (the image is then upright, stripped, BMP alpha off, CMYK ->
// sRGB); otherwise the library's result.
int readImage(MagickWand* wand, const std::string& path);
// readImage for a file being added to the list: when the whole picture was
// decoded (no reduced-size JPEG hint on the wand), a copy is kept for the
// frame render (see decoded_images.h).
int readImageForList(MagickWand* wand, const std::string& path);
// Writes the wand's current image to `path` in `format` ("PNG") or, when
// empty, in the format the path's ending names. 1 on success; otherwise
// nothing is left at the path and errno says why. A symbolic link, FIFO or
// device under the name is refused (ELOOP, EINVAL), never written through.
int writeImage(MagickWand* wand, const std::string& path, const std::string& format = "");
// The same into a file already open for writing (a new frame file, see
// platform/new_files.h), which stays open; `format` names the encoder.
// 1 on success; otherwise errno says why.
int writeImageTo(MagickWand* wand, int fd, const std::string& format);
ImageHeader readImageHeader(const std::string& path);
// The largest picture of the file as the library's own header read (ping)
// finds it, for a file of the program's formats only.
struct PictureSize {
  bool ok = false;
  long long width = 0, height = 0;
};
PictureSize pingImageSize(const std::string& path);
// True when the file is a regular file whose bytes are a GIF's, whatever
// its name says.
bool isGifFile(const std::string& path);
// Before a GIF import coalesces the animation: true when its frames and
// their full-screen copies stay within MaxDecodePixels; otherwise false with
// the file's name, frame count and size in `why`.
bool gifImportFitsBudget(const std::string& path, std::string& why);
// Why the last read of `path` on this thread failed, with the path: the
// library's text, the system's reason, or the pixel limit. Clears the
// wand's exception.
std::string readFailureText(MagickWand* wand, const std::string& path);
// Turns every image of the wand upright by its orientation tag (a phone
// photo taken on its side or upside down) and clears the tag, so nothing
// turns it a second time. Called on every read, before any size is taken.
void uprightImage(MagickWand* wand);
// A prepared image (upright, stripped, BMP alpha off, CMYK re-encoded as sRGB JPEG),
// or null after the read-error message was shown. Once `stop` (when given)
// is set, the decode gives up and the result is null without a message: a
// photograph's decode takes a good part of a second.
WandPtr loadFrameImage(const std::string& path, const StopFlag* stop = nullptr);
// True when the file can be read and its colourspace is CMYK (header only).
bool isCmykImage(const std::string& path);
// One image of that size in the colour ("none": fully transparent); null
// after the operation error was shown (a colour the library does not know).
WandPtr solidImage(int width, int height, const std::string& colour);
// Where an image of w x h lands on a frame of width x height: scaled down
// (never up) keeping its aspect ratio, centred.
struct FitGeometry {
  int width, height;  // the image's size on the frame
  int x, y;           // its top-left corner
  bool scaled;
};
FitGeometry fitGeometry(int width, int height, int w, int h);
// Consumes `image`; returns an image of exactly width x height, or null when
// `image` is null or a library operation failed (its error has been shown).
// Once `stop` (when given) is set, the scaling and the laying on the canvas
// give up, and the result is null without a message.
WandPtr fitToCanvas(int width, int height, WandPtr image, const std::string& colour,
                    const StopFlag* stop = nullptr);
