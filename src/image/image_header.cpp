// Each format's size fields, read the way its decoder reads them: a reader
// that takes a shortcut the decoder does not (a fill byte, a 16-bit half, a
// frame beyond the screen) lets a small file announce a small picture and
// decode a huge one.
#include "image/image_header.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace {

long long fileLength(std::FILE* file) {
  struct stat info {};
  if (!file || ::fstat(::fileno(file), &info) != 0) return -1;
  return static_cast<long long>(info.st_size);
}

// Reads `count` bytes at `offset`; false when the file ends before.
bool readAt(std::FILE* file, long long offset, unsigned char* out, size_t count) {
  if (offset < 0 || std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0) return false;
  return std::fread(out, 1, count, file) == count;
}

unsigned le16(const unsigned char* p) { return p[0] | (p[1] << 8); }
unsigned be16(const unsigned char* p) { return (p[0] << 8) | p[1]; }
uint32_t le32u(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint32_t be32u(const unsigned char* p) { return (static_cast<uint32_t>(be16(p)) << 16) | be16(p + 2); }
// A size as an int, saturated: no picture is that large, and the pixel
// limit refuses it by its size.
int saturatedSize(long long value) {
  return static_cast<int>(std::min<long long>(std::llabs(value), INT_MAX));
}

// ---- JPEG ----------------------------------------------------------------

// The first value of an EXIF entry of any integer type; false for another
// type or a count of 0 (the decoder turns the picture by such a value too).
bool exifInteger(const unsigned char* entry, bool little, long long& value) {
  auto u16 = [&](const unsigned char* p) { return little ? le16(p) : be16(p); };
  auto u32 = [&](const unsigned char* p) { return little ? le32u(p) : be32u(p); };
  const unsigned type = u16(entry + 2);
  if (u32(entry + 4) == 0) return false;
  const unsigned char* at = entry + 8;  // every integer type's first value fits in the entry
  switch (type) {
    case 1: value = at[0]; return true;                                        // BYTE
    case 6: value = static_cast<int8_t>(at[0]); return true;                   // SBYTE
    case 3: value = u16(at); return true;                                      // SHORT
    case 8: value = static_cast<int16_t>(u16(at)); return true;                // SSHORT
    case 4: value = u32(at); return true;                                      // LONG
    case 9: value = static_cast<int32_t>(u32(at)); return true;                // SLONG
    default: return false;
  }
}

// The Orientation tag (0x0112) of IFD0 in an APP1 "Exif" segment's bytes;
// 1 when it is absent, out of range or the segment is damaged.
int exifOrientation(const unsigned char* data, size_t size) {
  if (size < 14 || std::memcmp(data, "Exif\0\0", 6) != 0) return 1;
  const unsigned char* tiff = data + 6;
  const size_t tiffSize = size - 6;
  const bool little = tiff[0] == 'I' && tiff[1] == 'I';
  if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
  auto u16 = [&](size_t at) { return little ? le16(tiff + at) : be16(tiff + at); };
  const uint32_t ifd = little ? le32u(tiff + 4) : be32u(tiff + 4);
  if (ifd > tiffSize || tiffSize - ifd < 2) return 1;
  const unsigned entries = u16(ifd);
  for (unsigned i = 0; i < entries; ++i) {
    const size_t entry = ifd + 2 + static_cast<size_t>(i) * 12;
    if (entry + 12 > tiffSize) return 1;
    if (u16(entry) != 0x0112) continue;
    long long value = 0;
    if (!exifInteger(tiff + entry, little, value)) return 1;
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
  }
  return 1;
}

// Every start-of-frame marker: C0..CF but DHT (C4), JPG (C8) and DAC (CC).
bool isFrameMarker(int marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}
// Markers without a length: TEM and RSTn (and a second SOI).
bool isStandaloneMarker(int marker) { return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8); }

// The next marker byte as the decoder finds it: bytes before an 0xFF are
// skipped, so are 0xFF fill bytes, and FF 00 is no marker. -1 at the end.
int nextJpegMarker(std::FILE* file) {
  for (;;) {
    int c = std::fgetc(file);
    while (c != EOF && c != 0xFF) c = std::fgetc(file);
    while (c == 0xFF) c = std::fgetc(file);
    if (c == EOF) return -1;
    if (c != 0) return c;
  }
}

// Walks the markers from offset 2 up to the first scan, the way the decoder
// does, reading the EXIF orientation on the way. The size is the largest
// frame header's (a second one makes the decoder fail anyway). Every step
// moves forward, so a broken chain cannot loop.
bool readJpegSize(std::FILE* file, ImageHeader& header) {
  if (std::fseek(file, 2, SEEK_SET) != 0) return false;
  long long width = 0, height = 0;
  bool frameSeen = false;
  for (;;) {
    const int marker = nextJpegMarker(file);
    if (marker < 0 || marker == 0xD9 || marker == 0xDA) break;
    if (isStandaloneMarker(marker)) continue;
    const long long offset = std::ftell(file);
    unsigned char bytes[7];
    if (offset < 0 || std::fread(bytes, 1, 2, file) != 2) break;
    const unsigned length = be16(bytes);
    if (marker == 0xE1 && length > 2 && header.orientation == 1) {
      std::vector<unsigned char> segment(length - 2);
      if (std::fread(segment.data(), 1, segment.size(), file) == segment.size())
        header.orientation = exifOrientation(segment.data(), segment.size());
    } else if (isFrameMarker(marker) && readAt(file, offset + 2, bytes, 5)) {
      const long long h = be16(bytes + 1), w = be16(bytes + 3);
      if (!frameSeen || w * h > width * height) {
        width = w;
        height = h;
      }
      frameSeen = true;
    }
    // A length below 2 is read by the decoder as "nothing after it".
    if (std::fseek(file, static_cast<long>(offset + std::max(length, 2u)), SEEK_SET) != 0) break;
  }
  if (!frameSeen) return false;
  header.width = static_cast<int>(width);
  header.height = static_cast<int>(height);
  // Orientations 5 to 8 turn the picture a quarter.
  if (header.orientation >= 5) std::swap(header.width, header.height);
  return true;
}

// ---- BMP, PNG --------------------------------------------------------------

// A core (OS/2) header of 12 bytes holds 16-bit sizes; every other header
// 32-bit ones, as the decoder reads them.
void readBmpSize(const unsigned char* bytes, ImageHeader& header) {
  if (le32u(bytes + 14) == 12) {
    header.width = saturatedSize(static_cast<int16_t>(le16(bytes + 18)));
    header.height = saturatedSize(static_cast<int16_t>(le16(bytes + 20)));
  } else {
    header.width = saturatedSize(static_cast<int32_t>(le32u(bytes + 18)));
    header.height = saturatedSize(static_cast<int32_t>(le32u(bytes + 22)));
  }
  header.size = static_cast<int32_t>(le32u(bytes + 2));
}

// ---- GIF -----------------------------------------------------------------

bool skipSubBlocks(std::FILE* file) {
  for (;;) {
    const int length = std::fgetc(file);
    if (length == EOF) return false;
    if (length == 0) return true;
    if (std::fseek(file, length, SEEK_CUR) != 0) return false;
  }
}

long colourTableBytes(int flags) { return (flags & 0x80) ? 3L << ((flags & 7) + 1) : 0; }

// One image descriptor after its ','; false when the file ends inside it.
// A code size the decoder does not take (above 12 bits) leaves the data
// unread, and the decoder goes on scanning from there, as the walk does.
bool readGifFrame(std::FILE* file, GifLayout& layout) {
  unsigned char descriptor[9];
  if (std::fread(descriptor, 1, 9, file) != 9) return false;
  const long long left = le16(descriptor), top = le16(descriptor + 2);
  const long long width = le16(descriptor + 4), height = le16(descriptor + 6);
  ++layout.frames;
  layout.framePixels += width * height;
  layout.canvasWidth = std::max(layout.canvasWidth, left + width);
  layout.canvasHeight = std::max(layout.canvasHeight, top + height);
  if (std::fseek(file, colourTableBytes(descriptor[8]), SEEK_CUR) != 0) return false;
  const int codeSize = std::fgetc(file);
  if (codeSize == EOF) return false;
  return codeSize > 12 || skipSubBlocks(file);
}
}  // namespace

bool readGifLayout(std::FILE* file, GifLayout& layout) {
  layout = GifLayout{};
  unsigned char head[13];
  if (!readAt(file, 0, head, sizeof head) || std::memcmp(head, "GI", 2) != 0) return false;
  layout.canvasWidth = le16(head + 6);
  layout.canvasHeight = le16(head + 8);
  if (std::fseek(file, colourTableBytes(head[10]), SEEK_CUR) != 0) return true;
  // The decoder passes over bytes it does not know, up to the trailer; an
  // extension labelled ',' is followed by an image descriptor for it.
  for (int block = std::fgetc(file); block != EOF && block != ';'; block = std::fgetc(file)) {
    if (block == '!') {
      block = std::fgetc(file);
      if (block == EOF) break;
      skipSubBlocks(file);
    }
    if (block == ',' && !readGifFrame(file, layout)) break;
  }
  return true;
}

std::string sniffedImageFormat(std::FILE* file) {
  unsigned char head[8] = {};
  const size_t got = file && std::fseek(file, 0, SEEK_SET) == 0 ? std::fread(head, 1, 8, file) : 0;
  if (got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return "JPEG";
  if (got >= 8 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0) return "PNG";
  if (got >= 6 && (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0))
    return "GIF";
  if (got >= 2 && head[0] == 'B' && head[1] == 'M') return "BMP";
  return "";
}

ImageHeader imageHeaderOf(std::FILE* file) {
  ImageHeader header;
  const long long length = fileLength(file);
  if (length < 2) return header;
  unsigned char bytes[32] = {};
  const size_t available = static_cast<size_t>(std::min<long long>(length, 32));
  if (!readAt(file, 0, bytes, available)) return header;

  if (bytes[0] == 'B' && bytes[1] == 'M') {
    if (available < 26) return header;
    header.format = "BMP";
    readBmpSize(bytes, header);
  } else if (bytes[0] == 0xFF && bytes[1] == 0xD8) {
    header.format = "JPEG";
    if (!readJpegSize(file, header)) return header;
    header.size = length;
  } else if (bytes[0] == 'G' && bytes[1] == 'I') {
    GifLayout layout;
    if (available < 10 || !readGifLayout(file, layout)) return header;
    header.format = "GIF";
    header.width = saturatedSize(layout.canvasWidth);
    header.height = saturatedSize(layout.canvasHeight);
    header.size = length;
  } else if (bytes[0] == 0x89 && bytes[1] == 'P') {
    if (available < 24) return header;
    header.format = "PNG";
    header.width = saturatedSize(be32u(bytes + 16));
    header.height = saturatedSize(be32u(bytes + 20));
    header.size = length;
  } else {
    return header;
  }
  header.ok = header.size > 0 && header.width > 0 && header.height != 0;
  return header;
}
