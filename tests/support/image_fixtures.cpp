/*
 * Makes the folders, pictures and pixel readings that the image tests share. Folders are noted in
 * one list and removed together at exit. Pictures come from the convert tool, run as a separate
 * program, while pixels are read back through the library, so startMagickForTests belongs before
 * the reading helpers.
 */
#include "support/image_fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <mutex>
#include <vector>

#include "image/magick_environment.h"

namespace {
std::mutex foldersMutex;
std::vector<std::string>& folders() {
  static std::vector<std::string> list;
  return list;
}
void removeFolders() {
  // With an error code given, remove_all reports a failure there instead of throwing while the
  // program exits.
  std::error_code ignored;
  for (const auto& folder : folders()) std::filesystem::remove_all(folder, ignored);
}
}  // namespace

std::string makeTestFolder() {
  std::string base = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  std::string pattern = base + "/pelorin-test-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable, null-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data())) std::abort();
  std::lock_guard lock(foldersMutex);
  // Asking for the list constructs it before removeFolders is registered. Exit work runs in
  // reverse order, so the folders are removed while the list still exists.
  if (folders().empty()) std::atexit(removeFolders);
  folders().emplace_back(buffer.data());
  return buffer.data();
}

namespace {
FreeSpaceSeen freeSpaceAtStart;
}  // namespace

void startMagickForTests() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Set before startMagick so that the start sees it. A folder already given in the environment
    // is kept.
    if (!std::getenv("PELORIN_GIF_CONFIG_DIR"))
      ::setenv("PELORIN_GIF_CONFIG_DIR", makeTestFolder().c_str(), 1);
    freeSpaceAtStart.before = temporaryFolderFreeBytes();
    startMagick();
    freeSpaceAtStart.after = temporaryFolderFreeBytes();
  });
}

// Both numbers are 0 until startMagickForTests has run.
FreeSpaceSeen freeSpaceAroundMagickStart() { return freeSpaceAtStart; }

// The arguments go through a shell, so callers quote their own paths. The tool's error text is
// dropped and just the exit status tells of a failure.
bool runConvert(const std::string& arguments) {
  // The tool makes fixtures of any format: not under the program's own
  // policy, which the library's start put on MAGICK_CONFIGURE_PATH.
  std::string command = "env -u MAGICK_CONFIGURE_PATH convert " + arguments + " 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

void writeBytes(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

Rgba pixelAt(MagickWand* wand, long x, long y) {
  PixelWand* pixel = NewPixelWand();
  MagickGetImagePixelColor(wand, x, y, pixel);
  // The library counts opacity, where 0 is opaque; taking it from 65535 gives alpha, so an opaque
  // pixel has 65535.
  Rgba rgba{static_cast<double>(PixelGetRedQuantum(pixel)),
            static_cast<double>(PixelGetGreenQuantum(pixel)),
            static_cast<double>(PixelGetBlueQuantum(pixel)),
            65535.0 - static_cast<double>(PixelGetOpacityQuantum(pixel))};
  DestroyPixelWand(pixel);
  return rgba;
}

// The ordinary form: the tag as a SHORT in a big-endian block.
std::string makeOrientedJpeg(const std::string& folder, const std::string& name, int width,
                             int height, int orientation) {
  return makeOrientedJpeg(folder, name, width, height, orientation, 3, false);
}

std::string makeOrientedJpeg(const std::string& folder, const std::string& name, int width,
                             int height, int orientation, int exifType, bool littleEndian) {
  // The stored picture is the upright one turned back: the reader's turn
  // for the tag brings it upright again.
  const char* undo = orientation == 3 ? "-rotate 180" : orientation == 6 ? "-rotate -90"
                     : orientation == 8 ? "-rotate 90" : "";
  const std::string plain = folder + "/plain-" + name;
  // The rectangle includes both its corners, hence the - 1: for 40 x 60 it runs from 0,0 to 19,29,
  // which is 20 x 30 pixels. -strip drops other metadata, leaving the tag added below as the one
  // orientation.
  const std::string command = "-size " + std::to_string(width) + "x" + std::to_string(height) +
                              " xc:blue -fill red -draw 'rectangle 0,0 " +
                              std::to_string(width / 2 - 1) + "," +
                              std::to_string(height / 2 - 1) + "' " + undo +
                              " -strip -quality 95 'JPEG:" + plain + "'";
  if (!runConvert(command)) std::abort();
  std::ifstream in(plain, std::ios::binary);
  std::string jpeg{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::filesystem::remove(plain);
  // APP1: "Exif\0\0", a TIFF header, IFD0 with one entry of that type.
  auto u16 = [&](unsigned v) {
    return littleEndian ? std::string{static_cast<char>(v), static_cast<char>(v >> 8)}
                        : std::string{static_cast<char>(v >> 8), static_cast<char>(v)};
  };
  auto u32 = [&](uint32_t v) {
    return littleEndian ? u16(v & 0xFFFF) + u16(v >> 16) : u16(v >> 16) + u16(v & 0xFFFF);
  };
  // The length 6 keeps the two zero bytes, which a plain literal would lose. The offset 8 is the
  // size of the TIFF header itself (2 + 2 + 4), so the IFD follows at once.
  std::string exif = std::string("Exif\0\0", 6) + (littleEndian ? "II" : "MM") + u16(42) + u32(8);
  exif += u16(1) + u16(0x0112) + u16(static_cast<unsigned>(exifType)) + u32(1);
  const unsigned value = static_cast<unsigned>(orientation);
  // The value field is four bytes with shorter types at its start. For orientation 6, big-endian:
  // a BYTE gives 06 00 00 00, a SHORT 00 06 00 00, a LONG 00 00 00 06.
  if (exifType == 1 || exifType == 6) exif += std::string{static_cast<char>(value), 0, 0, 0};
  else if (exifType == 3 || exifType == 8) exif += u16(value) + u16(0);
  else exif += u32(value);
  exif += u32(0);  // no next IFD
  // A JPEG segment's length counts its own two bytes: 32 bytes of data give 34. It is written high
  // byte first whatever order the TIFF block uses.
  const size_t length = exif.size() + 2;
  std::string segment = "\xFF\xE1";
  segment += static_cast<char>(length >> 8);
  segment += static_cast<char>(length & 0xFF);
  const std::string path = folder + "/" + name;
  // The first two bytes are the JPEG start marker, and the segment goes straight after it.
  writeBytes(path, jpeg.substr(0, 2) + segment + exif + jpeg.substr(2));
  return path;
}

// For 40 x 60 the samples are 10,15 and 30,45 and 30,15. The top right must be blue too, so a
// picture whose whole upper half is red does not pass.
bool looksUpright(MagickWand* wand) {
  const long w = static_cast<long>(MagickGetImageWidth(wand));
  const long h = static_cast<long>(MagickGetImageHeight(wand));
  const Rgba topLeft = pixelAt(wand, w / 4, h / 4);
  const Rgba bottomRight = pixelAt(wand, 3 * w / 4, 3 * h / 4);
  const Rgba topRight = pixelAt(wand, 3 * w / 4, h / 4);
  auto red = [](const Rgba& p) { return p.red > 50000 && p.blue < 15000; };
  auto blue = [](const Rgba& p) { return p.blue > 50000 && p.red < 15000; };
  return red(topLeft) && blue(bottomRight) && blue(topRight);
}

// Width and height are left untouched when the result is empty.
std::vector<uint32_t> decodedRgbPixels(const std::vector<uint8_t>& bytes, int& width, int& height) {
  WandPtr wand = newWand();
  if (bytes.empty() || MagickReadImageBlob(wand.get(), bytes.data(), bytes.size()) == MagickFalse)
    return {};
  width = static_cast<int>(MagickGetImageWidth(wand.get()));
  height = static_cast<int>(MagickGetImageHeight(wand.get()));
  std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
  MagickExportImagePixels(wand.get(), 0, 0, width, height, "RGB", CharPixel, rgb.data());
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  // For example 255, 128, 0 becomes 0xFF8000.
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = (uint32_t{rgb[i * 3]} << 16) | (uint32_t{rgb[i * 3 + 1]} << 8) | rgb[i * 3 + 2];
  return pixels;
}
