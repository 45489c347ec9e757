// Reading, writing and fitting images: the only road to the image library's
// files. Paths are UTF-8 inside the program, as the library wants them.
#include "image/image.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <utility>
#include <vector>

#include "common/services.h"
#include "common/text.h"
#include "common/translation.h"
#include "image/decoded_images.h"
#include "image/magick_environment.h"
#include "image/magick_error.h"
#include "image/stop_monitor.h"

namespace {

bool stopSet(const StopFlag* stop) { return stop && stop->load() != 0; }

// Profiles and comments go; a BMP's alpha channel is not trusted (many
// writers leave it zero), so BMPs are opaque.
void stripAndDropBmpAlpha(MagickWand* wand, const std::string& format) {
  uprightImage(wand);
  MagickStripImage(wand);
  if (MagickGetImageAlphaChannel(wand) == MagickTrue && format == "BMP")
    MagickSetImageAlphaChannel(wand, DeactivateAlphaChannel);
}

// ---- header reading ----------------------------------------------------

// Opens a regular file for reading; null for anything else, with the reason
// in `reason`. O_NONBLOCK: opening a pipe would otherwise wait for a writer.
std::FILE* openRegularFile(const std::string& path, std::string& reason) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    reason = std::strerror(errno);
    return nullptr;
  }
  struct stat info {};
  std::FILE* file = nullptr;
  if (::fstat(fd, &info) != 0) reason = std::strerror(errno);
  else if (!S_ISREG(info.st_mode)) reason = tx("不是普通文件");
  else if (!(file = ::fdopen(fd, "rb"))) reason = std::strerror(errno);
  if (!file) ::close(fd);
  return file;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

namespace {
MagickBooleanType readThroughFile(MagickWand* wand, const std::string& path, bool ping);
}

void uprightImage(MagickWand* wand) {
  // The wand's current image stays the one the caller had.
  const ssize_t current = MagickGetIteratorIndex(wand);
  const ssize_t count = static_cast<ssize_t>(MagickGetNumberImages(wand));
  for (ssize_t index = 0; index < count; ++index) {
    if (MagickSetIteratorIndex(wand, index) != MagickTrue) break;
    const OrientationType orientation = MagickGetImageOrientation(wand);
    if (orientation != UndefinedOrientation && orientation != TopLeftOrientation)
      MagickAutoOrientImage(wand);
    MagickSetImageOrientation(wand, TopLeftOrientation);
    // The EXIF copy of the tag would be read again after a write.
    MagickDeleteImageProperty(wand, "exif:Orientation");
  }
  if (count > 0) MagickSetIteratorIndex(wand, current);
}

namespace {
bool readsAtReducedSize(MagickWand* wand) {
  char* size = MagickGetOption(wand, "jpeg:size");
  const bool reduced = size && *size;
  if (size) MagickRelinquishMemory(size);
  return reduced;
}

int readImage(MagickWand* wand, const std::string& path, bool keepForRender) {
  const FileState before = keepForRender ? fileStateOf(path) : FileState{};
  MagickBooleanType result = readThroughFile(wand, path, false);
  if (result != MagickTrue) return static_cast<int>(result);
  stripAndDropBmpAlpha(wand, imageFormat(wand));
  if (keepForRender && !readsAtReducedSize(wand)) keepDecodedImage(path, before, wand);
  if (MagickGetImageColorspace(wand) == CMYKColorspace)
    MagickTransformImageColorspace(wand, sRGBColorspace);
  return 1;
}
}  // namespace

int readImage(MagickWand* wand, const std::string& path) { return readImage(wand, path, false); }

int readImageForList(MagickWand* wand, const std::string& path) {
  return readImage(wand, path, true);
}

namespace {
// "PNG" for "x.png", "JPEG" for "x.jpg"; "" without an ending.
std::string formatOfPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ending = path.substr(dot + 1);
  for (char& c : ending) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ending == "JPG" ? "JPEG" : ending;
}
}  // namespace

int writeImageTo(MagickWand* wand, int fd, const std::string& format) {
  startMagick();
  // Handed a name, the library would read "%d", "[...]" or "png:" in it as
  // options and write elsewhere: write through an open file instead, with
  // the encoder named explicitly (the image keeps the name it was read from,
  // whose ending would otherwise choose the encoder).
  std::string encoder = format.empty() ? imageFormat(wand) : format;
  const int copy = ::dup(fd);
  FILE* file = copy >= 0 ? ::fdopen(copy, "wb") : nullptr;
  if (!file) {
    if (copy >= 0) ::close(copy);
    return 0;
  }
  const std::string encoderPrefix = encoder + ":";
  errno = 0;
  bool written = MagickSetImageFormat(wand, encoder.c_str()) == MagickTrue &&
                 MagickSetImageFilename(wand, encoderPrefix.c_str()) == MagickTrue &&
                 MagickWriteImageFile(wand, file) == MagickTrue;
  if (std::fflush(file) != 0 || std::ferror(file)) written = false;
  const int reason = errno != 0 ? errno : EIO;
  if (std::fclose(file) != 0) written = false;
  if (written) return 1;
  errno = reason;
  return 0;
}

namespace {
// Opens `path` for writing only when it is a regular file or free: O_NOFOLLOW
// refuses a link, O_NONBLOCK keeps a FIFO from holding the open, and the
// checks around it refuse anything but a regular file.
int openRegularForWriting(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    errno = S_ISLNK(info.st_mode) ? ELOOP : EINVAL;
    return -1;
  }
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ::ftruncate(fd, 0) != 0) {
    const int reason = errno != 0 ? errno : EINVAL;
    ::close(fd);
    errno = S_ISREG(info.st_mode) ? reason : EINVAL;
    return -1;
  }
  return fd;
}
}  // namespace

int writeImage(MagickWand* wand, const std::string& path, const std::string& format) {
  std::string encoder = format.empty() ? formatOfPath(path) : format;
  if (encoder.empty()) encoder = imageFormat(wand);
  const int fd = openRegularForWriting(path);
  if (fd < 0) return 0;
  int written = writeImageTo(wand, fd, encoder);
  int reason = errno;
  if (::close(fd) != 0 && written == 1) {
    written = 0;
    reason = errno;
  }
  if (written == 1) return 1;
  // errno stays the write's reason for the caller's message.
  std::remove(path.c_str());
  errno = reason;
  return 0;
}

namespace {
thread_local std::string lastReadFailure;

// The largest picture and all pictures together, as the library's own
// header read (ping) finds them; zeros when it cannot read the file.
struct PingedPixels {
  long long largest = 0, total = 0, width = 0, height = 0;
};
PingedPixels pingPixels(std::FILE* file) {
  PingedPixels pixels;
  WandPtr wand = newWand();
  std::rewind(file);
  if (MagickPingImageFile(wand.get(), file) != MagickTrue) return pixels;
  MagickResetIterator(wand.get());
  while (MagickNextImage(wand.get()) == MagickTrue) {
    const long long w = static_cast<long long>(MagickGetImageWidth(wand.get()));
    const long long h = static_cast<long long>(MagickGetImageHeight(wand.get()));
    size_t pageWidth = 0, pageHeight = 0;
    ssize_t x = 0, y = 0;
    MagickGetImagePage(wand.get(), &pageWidth, &pageHeight, &x, &y);
    pixels.total += w * h;
    const long long canvas = static_cast<long long>(pageWidth) * static_cast<long long>(pageHeight);
    if (std::max(w * h, canvas) > pixels.largest) {
      pixels.largest = std::max(w * h, canvas);
      pixels.width = w * h >= canvas ? w : static_cast<long long>(pageWidth);
      pixels.height = w * h >= canvas ? h : static_cast<long long>(pageHeight);
    }
  }
  return pixels;
}

// Refuses, before anything is decoded, a file whose bytes are none of the
// program's formats, a picture that announces more pixels than any camera
// makes, and a file whose pictures together exceed the read's budget: a few
// bytes could otherwise make the library fill the disk with pixel cache.
// The program's header reader and the library's ping are both asked, and the
// larger size counts.
bool withinPixelLimit(std::FILE* file, const std::string& path) {
  const std::string format = sniffedImageFormat(file);
  if (format.empty()) {
    lastReadFailure = path + tx(": 无法识别的图片格式");
    return false;
  }
  const ImageHeader header = imageHeaderOf(file);
  long long width = header.ok ? header.width : 0, height = header.ok ? std::llabs(header.height) : 0;
  long long total = width * height;
  GifLayout gif;
  if (format == "GIF" && readGifLayout(file, gif)) total = std::max(total, gif.framePixels);
  const PingedPixels pinged = pingPixels(file);
  if (pinged.largest > width * height) {
    width = pinged.width;
    height = pinged.height;
  }
  total = std::max(total, pinged.total);
  std::rewind(file);
  if (width * height > MaxImagePixels) {
    lastReadFailure = ::format(tx("%s: 图片尺寸 %lld x %lld 超过 %lld 像素的上限"), path.c_str(), width,
                               height, MaxImagePixels);
    return false;
  }
  if (total > MaxDecodePixels) {
    lastReadFailure = ::format(tx("%s: 文件中的图片共 %lld 像素, 超过一次读取 %lld 像素的上限"),
                               path.c_str(), total, MaxDecodePixels);
    return false;
  }
  return true;
}

// Reads (or pings) through an open regular file, so that nothing in the name
// ("@list.png", "png:x", "a[1].png") is taken as an instruction and a pipe
// or device never blocks the read.
MagickBooleanType readThroughFile(MagickWand* wand, const std::string& path, bool ping) {
  startMagick();
  lastReadFailure.clear();
  std::string reason;
  FilePtr file(openRegularFile(path, reason));
  if (!file) {
    lastReadFailure = path + ": " + reason;
    return MagickFalse;
  }
  if (!withinPixelLimit(file.get(), path)) return MagickFalse;
  if (ping) return MagickPingImageFile(wand, file.get());
  if (MagickReadImageFile(wand, file.get()) != MagickTrue) return MagickFalse;
  // A file cut before its pixels reads as "success" with an empty picture
  // and the decoder's complaint pending: that is a failed read.
  if (MagickGetImageWidth(wand) == 0 || MagickGetImageHeight(wand) == 0) {
    lastReadFailure = path + tx(": 图片没有像素数据");
    return MagickFalse;
  }
  return MagickTrue;
}
}  // namespace

ImageHeader readImageHeader(const std::string& path) {
  std::string reason;
  FilePtr file(openRegularFile(path, reason));
  return file ? imageHeaderOf(file.get()) : ImageHeader{};
}

PictureSize pingImageSize(const std::string& path) {
  startMagick();
  std::string reason;
  FilePtr file(openRegularFile(path, reason));
  PictureSize size;
  if (!file || sniffedImageFormat(file.get()).empty()) return size;
  const PingedPixels pinged = pingPixels(file.get());
  size.ok = pinged.largest > 0;
  size.width = pinged.width;
  size.height = pinged.height;
  return size;
}

bool isGifFile(const std::string& path) {
  std::string reason;
  FilePtr file(openRegularFile(path, reason));
  return file && sniffedImageFormat(file.get()) == "GIF";
}

bool gifImportFitsBudget(const std::string& path, std::string& why) {
  std::string reason;
  FilePtr file(openRegularFile(path, reason));
  GifLayout gif;
  if (!file || !readGifLayout(file.get(), gif)) return true;  // the read itself refuses it
  const long long canvas = gif.canvasWidth * gif.canvasHeight;
  const long long total = gif.framePixels + gif.frames * canvas;
  if (total <= MaxDecodePixels) return true;
  why = format(tx("%s: %lld 帧, 画面 %lld x %lld, 展开后共 %lld 像素, 超过一次读取 %lld 像素的上限"),
               path.c_str(), gif.frames, gif.canvasWidth, gif.canvasHeight, total, MaxDecodePixels);
  return false;
}

std::string readFailureText(MagickWand* wand, const std::string& path) {
  std::string text = takeWandException(wand);
  if (text.empty()) text = lastReadFailure;
  if (text.empty()) text = path + ": " + tx("无法识别的图片格式");
  else if (text.find(path) == std::string::npos) text = path + ": " + text;
  return text;
}

WandPtr loadFrameImage(const std::string& path, const StopFlag* stop) {
  startMagick();
  WandPtr wand = takeDecodedImage(path);
  if (wand && stop) endOnStop(wand.get(), *stop);
  if (!wand) {
    wand = newWand();
    if (stop) endOnStop(wand.get(), *stop);
    const MagickBooleanType read = readThroughFile(wand.get(), path, false);
    // The decoder gives up at the stop and may hand back a part of the rows.
    if (stopSet(stop)) return nullptr;
    if (read != MagickTrue) {
      std::string exception = readFailureText(wand.get(), path);
      showMessage(format(tx("MagickReadImage() 发生错误：\n\n%s %s %lu %s"), "image", "unknown", 204UL,
                         exception.c_str()),
                  tx(titles::Error), MessageIcon::Error);
      return nullptr;
    }
    stripAndDropBmpAlpha(wand.get(), imageFormat(wand.get()));
  }
  // Warnings of a readable file (a damaged JPEG tail) are not the next
  // operation's failure.
  MagickClearException(wand.get());
  if (stopSet(stop)) return nullptr;
  if (MagickGetImageColorspace(wand.get()) != CMYKColorspace) return wand;

  // CMYK frames become sRGB JPEG data before any further step.
  size_t quality = MagickGetImageCompressionQuality(wand.get());
  MagickTransformImageColorspace(wand.get(), sRGBColorspace);
  if (quality < 95) {
    MagickSetImageCompression(wand.get(), JPEGCompression);
    MagickSetImageCompressionQuality(wand.get(), 95);
  }
  MagickSetImageFormat(wand.get(), "JPEG");
  size_t length = 0;
  unsigned char* blob = MagickGetImageBlob(wand.get(), &length);
  if (blob && length > 0) {
    // Read into a fresh wand, so that a failed read-back keeps the sRGB image.
    WandPtr encoded = newWand();
    if (MagickReadImageBlob(encoded.get(), blob, length) == MagickTrue) wand = std::move(encoded);
  }
  if (blob) MagickRelinquishMemory(blob);
  MagickClearException(wand.get());
  if (stopSet(stop)) return nullptr;
  return wand;
}

bool isCmykImage(const std::string& path) {
  startMagick();
  WandPtr wand = newWand();
  if (readThroughFile(wand.get(), path, true) != MagickTrue) return false;
  return MagickGetImageColorspace(wand.get()) == CMYKColorspace;
}

WandPtr solidImage(int width, int height, const std::string& colour) {
  startMagick();
  WandPtr wand = newWand();
  PixelWand* pixel = NewPixelWand();
  if (PixelSetColor(pixel, colour.c_str()) != MagickTrue) {
    ExceptionType severity;
    char* description = PixelGetException(pixel, &severity);
    showMagickError(description ? description : "");
    if (description) MagickRelinquishMemory(description);
    DestroyPixelWand(pixel);
    return nullptr;
  }
  MagickBooleanType made = MagickNewImage(wand.get(), static_cast<size_t>(width),
                                          static_cast<size_t>(height), pixel);
  DestroyPixelWand(pixel);
  if (!magickSucceeded(made, wand.get())) return nullptr;
  return wand;
}

FitGeometry fitGeometry(int width, int height, int w, int h) {
  FitGeometry fit{w, h, 0, 0, false};
  if (w > width || h > height) {
    // Single precision and half-up rounding, so sizes match earlier releases.
    float ratio = static_cast<float>(height) / static_cast<float>(h);
    int scaledWidth = static_cast<int>(std::floor(ratio * static_cast<float>(w) + 0.5f));
    if (scaledWidth < width) {
      fit.width = std::max(scaledWidth, 1);
      fit.height = height;
    } else {
      ratio = static_cast<float>(width) / static_cast<float>(w);
      int scaledHeight = static_cast<int>(std::floor(static_cast<float>(h) * ratio + 0.5f));
      fit.width = width;
      fit.height = std::max(scaledHeight, 1);
    }
    fit.scaled = true;
  }
  fit.x = (width - fit.width) / 2;
  fit.y = (height - fit.height) / 2;
  return fit;
}

namespace {
// A greyscale picture keeps the library's grey colour space, in which a
// caption or logo drawn later would turn grey: frames are sRGB colour.
bool toColourImage(MagickWand* image) {
  if (MagickGetImageColorspace(image) == sRGBColorspace) return true;
  const bool alpha = MagickGetImageAlphaChannel(image) == MagickTrue;
  return magickSucceeded(MagickTransformImageColorspace(image, sRGBColorspace), image) &&
         magickSucceeded(MagickSetImageType(image, alpha ? TrueColorMatteType : TrueColorType),
                         image);
}
}  // namespace

WandPtr fitToCanvas(int width, int height, WandPtr image, const std::string& colour,
                    const StopFlag* stop) {
  if (!image || stopSet(stop)) return nullptr;
  int w = static_cast<int>(MagickGetImageWidth(image.get()));
  int h = static_cast<int>(MagickGetImageHeight(image.get()));
  if (w <= 0 || h <= 0 || width <= 0 || height <= 0) {
    showMagickError(takeWandException(image.get()));
    return nullptr;
  }
  bool transparentCanvas = strcasecmp(colour.c_str(), "none") == 0;

  if (w == width && h == height) {
    if (MagickGetImageAlphaChannel(image.get()) != MagickTrue || transparentCanvas)
      return toColourImage(image.get()) && !stopSet(stop) ? std::move(image) : nullptr;
    WandPtr canvas = solidImage(width, height, colour);
    if (!canvas) return nullptr;
    if (stop) endOnStop(canvas.get(), *stop);
    if (!succeededUnlessStopped(
            MagickCompositeImage(canvas.get(), image.get(), OverCompositeOp, 0, 0), canvas.get(),
            stop))
      return nullptr;
    return canvas;
  }

  WandPtr canvas = solidImage(width, height, colour);
  if (!canvas) return nullptr;
  if (stop) {
    endOnStop(canvas.get(), *stop);
    endOnStop(image.get(), *stop);
  }

  FitGeometry fit = fitGeometry(width, height, w, h);
  if (fit.scaled &&
      !succeededUnlessStopped(MagickScaleImage(image.get(), static_cast<size_t>(fit.width),
                                               static_cast<size_t>(fit.height)),
                              image.get(), stop))
    return nullptr;
  w = fit.width;
  h = fit.height;

  if (!succeededUnlessStopped(MagickCompositeImage(canvas.get(), image.get(), OverCompositeOp,
                                                   (width - w) / 2, (height - h) / 2),
                              canvas.get(), stop))
    return nullptr;
  return canvas;
}
