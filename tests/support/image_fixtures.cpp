#include "support/image_fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "render/magick_environment.h"

namespace {
std::mutex foldersMutex;
std::vector<std::string>& folders() {
  static std::vector<std::string> list;
  return list;
}
void removeFolders() {
  std::error_code ignored;
  for (const auto& folder : folders()) std::filesystem::remove_all(folder, ignored);
}
}  // namespace

std::string makeTestFolder() {
  std::string base = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  std::string pattern = base + "/pelorin-test-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data())) std::abort();
  std::lock_guard lock(foldersMutex);
  if (folders().empty()) std::atexit(removeFolders);
  folders().emplace_back(buffer.data());
  return buffer.data();
}

void startMagickForTests() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (!std::getenv("PELORIN_GIF_CONFIG_DIR"))
      ::setenv("PELORIN_GIF_CONFIG_DIR", makeTestFolder().c_str(), 1);
    startMagick();
  });
}

bool runConvert(const std::string& arguments) {
  std::string command = "convert " + arguments + " 2>/dev/null";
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
  Rgba rgba{static_cast<double>(PixelGetRedQuantum(pixel)),
            static_cast<double>(PixelGetGreenQuantum(pixel)),
            static_cast<double>(PixelGetBlueQuantum(pixel)),
            65535.0 - static_cast<double>(PixelGetOpacityQuantum(pixel))};
  DestroyPixelWand(pixel);
  return rgba;
}
