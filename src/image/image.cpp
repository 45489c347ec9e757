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
#include "image/decoded_images.h"
#include "image/magick_environment.h"
#include "image/magick_error.h"

namespace {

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
  else if (!S_ISREG(info.st_mode)) reason = "不是普通文件";
  else if (!(file = ::fdopen(fd, "rb"))) reason = std::strerror(errno);
  if (!file) ::close(fd);
  return file;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Random reads on an open file; the file stays the caller's.
class HeaderFile {
public:
  explicit HeaderFile(std::FILE* file) : file_(file) {
    struct stat info {};
    if (file_ && ::fstat(::fileno(file_), &info) == 0) length_ = info.st_size;
  }

  bool open() const { return file_ != nullptr && length_ >= 0; }
  long long length() const { return length_; }

  // Reads `count` bytes at `offset`; false when the file ends before.
  bool readAt(long long offset, unsigned char* out, size_t count) {
    if (offset < 0 || offset + static_cast<long long>(count) > length_) return false;
    if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) return false;
    return std::fread(out, 1, count, file_) == count;
  }

private:
  std::FILE* file_;
  long long length_ = -1;
};

unsigned le16(const unsigned char* p) { return p[0] | (p[1] << 8); }
unsigned be16(const unsigned char* p) { return (p[0] << 8) | p[1]; }
// A 32-bit size as an int, saturated (no picture is that large anyway).
int be32Size(const unsigned char* p) {
  const uint32_t value = (static_cast<uint32_t>(be16(p)) << 16) | be16(p + 2);
  return static_cast<int>(std::min<uint32_t>(value, INT32_MAX));
}
int32_t le32(const unsigned char* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) |
                              (static_cast<uint32_t>(p[3]) << 24));
}

// The Orientation tag (0x0112) of IFD0 in an APP1 "Exif" segment's bytes;
// 1 when it is absent or the segment is damaged.
int exifOrientation(const unsigned char* data, size_t size) {
  if (size < 14 || std::memcmp(data, "Exif\0\0", 6) != 0) return 1;
  const unsigned char* tiff = data + 6;
  const size_t tiffSize = size - 6;
  const bool little = tiff[0] == 'I' && tiff[1] == 'I';
  if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
  auto u16 = [&](size_t at) { return little ? le16(tiff + at) : be16(tiff + at); };
  auto u32 = [&](size_t at) -> uint32_t {
    return little ? static_cast<uint32_t>(le32(tiff + at))
                  : (static_cast<uint32_t>(be16(tiff + at)) << 16) | be16(tiff + at + 2);
  };
  const uint32_t ifd = u32(4);
  if (ifd > tiffSize || tiffSize - ifd < 2) return 1;
  const unsigned entries = u16(ifd);
  for (unsigned i = 0; i < entries; ++i) {
    const size_t entry = ifd + 2 + static_cast<size_t>(i) * 12;
    if (entry + 12 > tiffSize) return 1;
    if (u16(entry) != 0x0112) continue;
    const unsigned value = u16(entry + 8);
    return u16(entry + 2) == 3 && value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
  }
  return 1;
}

// Walks the marker chain from offset 2 to the first SOF0 or SOF2 segment,
// reading the EXIF orientation on the way. Every step moves forward by at
// least the two length bytes and the walk stops at the end of the file, so a
// broken chain cannot loop.
bool readJpegSize(HeaderFile& file, ImageHeader& header) {
  long long offset = 2;
  unsigned char marker[4];
  while (file.readAt(offset, marker, 4)) {
    if (marker[0] != 0xFF) return false;
    unsigned length = be16(marker + 2);
    if (marker[1] == 0xE1 && length > 2 && header.orientation == 1) {
      std::vector<unsigned char> segment(length - 2);
      if (file.readAt(offset + 4, segment.data(), segment.size()))
        header.orientation = exifOrientation(segment.data(), segment.size());
    }
    if ((marker[1] & ~0x02) == 0xC0) {
      unsigned char size[5];
      if (!file.readAt(offset + 4, size, 5)) return false;
      header.height = static_cast<int>(be16(size + 1));
      header.width = static_cast<int>(be16(size + 3));
      // Orientations 5 to 8 turn the picture a quarter.
      if (header.orientation >= 5) std::swap(header.width, header.height);
      return true;
    }
    if (length < 2) return false;
    offset += 2 + length;
  }
  return false;
}

void readBmpSize(const unsigned char* bytes, ImageHeader& header) {
  long long width = std::llabs(static_cast<long long>(le32(bytes + 18)));
  long long height = std::llabs(static_cast<long long>(le32(bytes + 22)));
  if (width > 100000 || height > 100000) {
    // An OS/2 core header holds 16-bit sizes.
    width = le16(bytes + 18);
    height = le16(bytes + 20);
  }
  header.width = static_cast<int>(width);
  header.height = static_cast<int>(height);
  header.size = le32(bytes + 2);
}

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
ImageHeader headerOf(std::FILE* open) {
  ImageHeader header;
  HeaderFile file(open);
  if (!file.open()) return header;
  unsigned char bytes[32] = {};
  size_t available = static_cast<size_t>(std::min<long long>(file.length(), 32));
  if (available < 2 || !file.readAt(0, bytes, available)) return header;

  if (bytes[0] == 'B' && bytes[1] == 'M') {
    if (available < 26) return header;
    header.format = "BMP";
    readBmpSize(bytes, header);
  } else if (bytes[0] == 0xFF && bytes[1] == 0xD8) {
    header.format = "JPEG";
    if (!readJpegSize(file, header)) return header;
    header.size = file.length();
  } else if (bytes[0] == 'G' && bytes[1] == 'I') {
    if (available < 10) return header;
    header.format = "GIF";
    header.width = static_cast<int>(le16(bytes + 6));
    header.height = static_cast<int>(le16(bytes + 8));
    header.size = file.length();
  } else if (bytes[0] == 0x89 && bytes[1] == 'P') {
    if (available < 24) return header;
    header.format = "PNG";
    header.width = static_cast<int>(be16(bytes + 18));
    header.height = static_cast<int>(be16(bytes + 22));
    header.size = file.length();
  } else {
    return header;
  }
  header.ok = header.size > 0 && header.width > 0 && header.height != 0;
  return header;
}

thread_local std::string lastReadFailure;

// Refuses, before anything is decoded, a picture whose header announces more
// pixels than any camera makes: a few bytes could otherwise make the library
// fill the disk with pixel cache.
bool withinPixelLimit(MagickWand* wand, std::FILE* file, const std::string& path) {
  ImageHeader header = headerOf(file);
  long long width = header.width, height = std::llabs(static_cast<long long>(header.height));
  unsigned char png[24];
  std::rewind(file);
  if (header.format == "PNG" && std::fread(png, 1, sizeof png, file) == sizeof png) {
    // The header's sizes are the low halves; the limit needs the whole.
    width = be32Size(png + 16);
    height = be32Size(png + 20);
  } else if (!header.ok) {
    // Another format: the library reads only its header here.
    if (MagickPingImageFile(wand, file) == MagickTrue) {
      width = static_cast<long long>(MagickGetImageWidth(wand));
      height = static_cast<long long>(MagickGetImageHeight(wand));
    }
    ClearMagickWand(wand);
  }
  std::rewind(file);
  if (width * height <= MaxImagePixels) return true;
  lastReadFailure = format("%s: 图片尺寸 %lld x %lld 超过 %lld 像素的上限", path.c_str(), width,
                           height, MaxImagePixels);
  return false;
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
  if (!ping && !withinPixelLimit(wand, file.get(), path)) return MagickFalse;
  if (ping) return MagickPingImageFile(wand, file.get());
  if (MagickReadImageFile(wand, file.get()) != MagickTrue) return MagickFalse;
  // A file cut before its pixels reads as "success" with an empty picture
  // and the decoder's complaint pending: that is a failed read.
  if (MagickGetImageWidth(wand) == 0 || MagickGetImageHeight(wand) == 0) {
    lastReadFailure = path + ": 图片没有像素数据";
    return MagickFalse;
  }
  return MagickTrue;
}
}  // namespace

ImageHeader readImageHeader(const std::string& path) {
  std::string reason;
  FilePtr file(openRegularFile(path, reason));
  return headerOf(file.get());
}

std::string readFailureText(MagickWand* wand, const std::string& path) {
  std::string text = takeWandException(wand);
  if (text.empty()) text = lastReadFailure;
  if (text.empty()) text = path + ": " + "无法识别的图片格式";
  else if (text.find(path) == std::string::npos) text = path + ": " + text;
  return text;
}

WandPtr loadFrameImage(const std::string& path) {
  startMagick();
  WandPtr wand = takeDecodedImage(path);
  if (!wand) {
    wand = newWand();
    if (readThroughFile(wand.get(), path, false) != MagickTrue) {
      std::string exception = readFailureText(wand.get(), path);
      showMessage(format("MagickReadImage() 发生错误：\n\n%s %s %lu %s", "image", "unknown", 204UL,
                         exception.c_str()),
                  titles::Error, MessageIcon::Error);
      return nullptr;
    }
    stripAndDropBmpAlpha(wand.get(), imageFormat(wand.get()));
  }
  // Warnings of a readable file (a damaged JPEG tail) are not the next
  // operation's failure.
  MagickClearException(wand.get());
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

WandPtr fitToCanvas(int width, int height, WandPtr image, const std::string& colour) {
  if (!image) return nullptr;
  int w = static_cast<int>(MagickGetImageWidth(image.get()));
  int h = static_cast<int>(MagickGetImageHeight(image.get()));
  if (w <= 0 || h <= 0 || width <= 0 || height <= 0) {
    showMagickError(takeWandException(image.get()));
    return nullptr;
  }
  bool transparentCanvas = strcasecmp(colour.c_str(), "none") == 0;

  if (w == width && h == height) {
    if (MagickGetImageAlphaChannel(image.get()) != MagickTrue || transparentCanvas)
      return toColourImage(image.get()) ? std::move(image) : nullptr;
    WandPtr canvas = solidImage(width, height, colour);
    if (!canvas) return nullptr;
    if (!magickSucceeded(MagickCompositeImage(canvas.get(), image.get(), OverCompositeOp, 0, 0),
                         canvas.get()))
      return nullptr;
    return canvas;
  }

  WandPtr canvas = solidImage(width, height, colour);
  if (!canvas) return nullptr;

  FitGeometry fit = fitGeometry(width, height, w, h);
  if (fit.scaled &&
      !magickSucceeded(MagickScaleImage(image.get(), static_cast<size_t>(fit.width),
                                        static_cast<size_t>(fit.height)),
                       image.get()))
    return nullptr;
  w = fit.width;
  h = fit.height;

  if (!magickSucceeded(MagickCompositeImage(canvas.get(), image.get(), OverCompositeOp,
                                            (width - w) / 2, (height - h) / 2),
                       canvas.get()))
    return nullptr;
  return canvas;
}
