#include "image/fast_png.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// A strip of rows is compressed on its own thread; a photograph's deflate
// takes seconds on one.
constexpr size_t RowsPerStrip = 256;
constexpr size_t MaxStrips = 8;

bool writeAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool failed() {
  errno = EIO;
  return false;
}

void putBigEndian(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// One chunk of the file: length, type, data and the check over type and data.
bool writeChunk(int fd, const char* type, const uint8_t* data, size_t size) {
  std::vector<uint8_t> head;
  putBigEndian(head, static_cast<uint32_t>(size));
  head.insert(head.end(), type, type + 4);
  uLong crc = crc32(0, head.data() + 4, 4);
  if (size) crc = crc32(crc, data, static_cast<uInt>(size));
  std::vector<uint8_t> tail;
  putBigEndian(tail, static_cast<uint32_t>(crc));
  return writeAll(fd, head.data(), head.size()) && (size == 0 || writeAll(fd, data, size)) &&
         writeAll(fd, tail.data(), tail.size());
}

// Rows `first`..`end`, each as its difference from the row above (the "up"
// filter), deflated as a piece of one stream: the last piece ends the
// stream, the others end on a byte boundary, so the pieces join by
// concatenation. Runs only, no search for repeats: a photograph has few, and
// the search took most of the time of a frame file.
struct RowStrip {
  size_t first = 0, end = 0;
  std::vector<uint8_t> deflated;
  uLong adler = 1;
  size_t rawLength = 0;
  bool ok = false;
};

constexpr uint8_t UpFilter = 2;

// The strip's rows as the file holds them, each after its filter byte; its
// first row is filtered against the row above the strip, made for it.
bool filteredRows(const RowStrip& strip, const PngRows& rows, size_t rowBytes,
                  std::vector<uint8_t>& raw) {
  const size_t stride = rowBytes + 1;
  const size_t above = strip.first > 0 ? 1 : 0;
  const size_t count = strip.end - strip.first + above;
  raw.resize(count * stride);
  for (size_t i = 0; i < count; ++i) {
    raw[i * stride] = UpFilter;
    if (!rows(strip.first - above + i, raw.data() + i * stride + 1)) return false;
  }
  // From the bottom up, so that the row above is still whole.
  for (size_t i = count - 1; i > 0; --i) {
    uint8_t* row = raw.data() + i * stride + 1;
    const uint8_t* up = row - stride;
    for (size_t x = 0; x < rowBytes; ++x) row[x] = static_cast<uint8_t>(row[x] - up[x]);
  }
  raw.erase(raw.begin(), raw.begin() + static_cast<long>(above * stride));
  return true;
}

void deflateStrip(RowStrip& strip, const PngRows& rows, size_t rowBytes, bool last) {
  std::vector<uint8_t> raw;
  if (!filteredRows(strip, rows, rowBytes, raw)) return;
  strip.rawLength = raw.size();
  strip.adler = adler32(1, raw.data(), static_cast<uInt>(raw.size()));
  z_stream stream{};
  if (deflateInit2(&stream, 1, Z_DEFLATED, -15, 8, Z_RLE) != Z_OK) return;
  strip.deflated.resize(deflateBound(&stream, raw.size()) + 16);
  stream.next_in = raw.data();
  stream.avail_in = static_cast<uInt>(raw.size());
  stream.next_out = strip.deflated.data();
  stream.avail_out = static_cast<uInt>(strip.deflated.size());
  const int result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
  strip.ok = last ? result == Z_STREAM_END : result == Z_OK && stream.avail_in == 0;
  strip.deflated.resize(stream.total_out);
  deflateEnd(&stream);
}

// Every strip deflated, side by side; a thread that cannot start leaves its
// strip to this one.
bool deflateStrips(std::vector<RowStrip>& strips, const PngRows& rows, size_t rowBytes) {
  std::vector<std::thread> helpers;
  std::vector<size_t> here;
  for (size_t k = 1; k < strips.size(); ++k) {
    try {
      helpers.emplace_back(deflateStrip, std::ref(strips[k]), std::cref(rows), rowBytes,
                           k + 1 == strips.size());
    } catch (const std::system_error&) {
      here.push_back(k);
    }
  }
  deflateStrip(strips[0], rows, rowBytes, strips.size() == 1);
  for (size_t k : here) deflateStrip(strips[k], rows, rowBytes, k + 1 == strips.size());
  for (std::thread& helper : helpers) helper.join();
  return std::all_of(strips.begin(), strips.end(), [](const RowStrip& s) { return s.ok; });
}

std::vector<RowStrip> stripsOf(size_t height) {
  const size_t count = std::clamp<size_t>(height / RowsPerStrip, 1, MaxStrips);
  std::vector<RowStrip> strips(count);
  for (size_t k = 0; k < count; ++k) {
    strips[k].first = height * k / count;
    strips[k].end = height * (k + 1) / count;
  }
  return strips;
}
}  // namespace

bool writeFastPng(MagickWand* wand, int fd) {
  const size_t width = MagickGetImageWidth(wand);
  const size_t height = MagickGetImageHeight(wand);
  const bool alpha = MagickGetImageAlphaChannel(wand) == MagickTrue;
  if (width == 0 || height == 0 || width > 0x7fffffff || height > 0x7fffffff) return failed();
  std::vector<uint8_t> pixels(width * (alpha ? 4 : 3) * height);
  if (MagickExportImagePixels(wand, 0, 0, width, height, alpha ? "RGBA" : "RGB", CharPixel,
                              pixels.data()) == MagickFalse)
    return failed();
  const size_t rowBytes = width * (alpha ? 4 : 3);
  const PngRows rows = [&](size_t y, uint8_t* out) {
    std::copy_n(pixels.data() + y * rowBytes, rowBytes, out);
    return true;
  };
  return writeFastPng(width, height, alpha, rows, fd);
}

bool writeFastPng(size_t width, size_t height, bool alpha, const PngRows& rows, int fd) {
  if (width == 0 || height == 0 || width > 0x7fffffff || height > 0x7fffffff) return failed();
  const size_t rowBytes = width * (alpha ? 4 : 3);
  std::vector<RowStrip> strips = stripsOf(height);
  if (!deflateStrips(strips, rows, rowBytes)) return failed();

  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<uint8_t> header;
  putBigEndian(header, static_cast<uint32_t>(width));
  putBigEndian(header, static_cast<uint32_t>(height));
  // 8 bits a channel, RGB or RGBA, deflate, per-row filters, no interlace.
  header.insert(header.end(), {8, static_cast<uint8_t>(alpha ? 6 : 2), 0, 0, 0});
  if (!writeAll(fd, signature, sizeof signature) || !writeChunk(fd, "IHDR", header.data(), header.size()))
    return false;
  // The stream's header (deflate, 32K window, fastest), its pieces, and
  // the check over every piece's rows.
  const uint8_t streamHeader[2] = {0x78, 0x01};
  if (!writeChunk(fd, "IDAT", streamHeader, sizeof streamHeader)) return false;
  uLong adler = 1;
  for (const RowStrip& strip : strips) {
    adler = adler32_combine(adler, strip.adler, static_cast<z_off_t>(strip.rawLength));
    if (!writeChunk(fd, "IDAT", strip.deflated.data(), strip.deflated.size())) return false;
  }
  std::vector<uint8_t> check;
  putBigEndian(check, static_cast<uint32_t>(adler));
  return writeChunk(fd, "IDAT", check.data(), check.size()) && writeChunk(fd, "IEND", nullptr, 0);
}
