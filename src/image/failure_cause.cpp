/*
 * Turns a failed library call or file write into a message for the user. The shorter
 * libraryFailureCause gathers the temporary folder's free space and the library's limits, then
 * passes them to the longer one, which decides in a fixed order: full disk, cache limit, the
 * library's own words, and last the bare figures.
 */
#include "image/failure_cause.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>

#include "common/text.h"
#include "common/translation.h"
#include "image/magick_environment.h"
#include "image/wand.h"

namespace {

// Each text's placeholders must agree in order and type with the arguments its format() call
// passes below; the texts stay untranslated until tx() is called there.
const char* const FullDiskText = N_("磁盘空间不足：%s 只剩 %s。%s");
const char* const CacheLimitText =
    N_("图像库的缓存已达上限（内存 %s，磁盘 %s，在 %s）。请减少帧数或尺寸后再试。%s");
const char* const UnknownCauseText = N_("%s failed（临时文件夹 %s 剩余 %s，图像库磁盘缓存 %s / %s）");
const char* const WriteFullText = N_("磁盘空间不足，无法写入 %s（%s）");
const char* const UnreadableFrameText = N_("无法读取第 %d 帧（录制的图像数据已损坏）：%s");

// Under this much free space the temporary folder counts as full: the cache
// writes whole frames of 16 bits a channel (16 MB for 1920 x 1080).
constexpr uint64_t NearlyFull = 256ull * 1024 * 1024;

bool mentionsCacheLimit(const std::string& text) {
  return text.find("cache resources exhausted") != std::string::npos ||
         text.find("ResourceLimit") != std::string::npos ||
         text.find("resource limit") != std::string::npos;
}

bool mentionsFullDisk(const std::string& text) {
  return text.find("No space left") != std::string::npos ||
         text.find("Disk quota") != std::string::npos;
}

}  // namespace

// Just under 1 GiB still reads "1024 MiB", and less than half a MiB reads "0 MiB".
std::string sizeText(uint64_t bytes) {
  constexpr double MiB = 1024.0 * 1024.0;
  if (bytes >= 1024ull * 1024 * 1024) return format("%.1f GiB", bytes / (MiB * 1024));
  return format("%.0f MiB", bytes / MiB);
}

std::string libraryFailureCause(const std::string& libraryText, const char* operation,
                                const CacheFigures& figures) {
  // Low free space outranks whatever the library said. freeKnown keeps a failed query, whose free
  // bytes are set to 0, from passing for a full disk.
  if (mentionsFullDisk(libraryText) || (figures.freeKnown && figures.freeBytes < NearlyFull))
    return format(tx(FullDiskText), figures.folder.c_str(), sizeText(figures.freeBytes).c_str(),
                  libraryText.c_str());
  // Disk use within about a tenth of the limit counts as full: with a limit of 1100, 1000 used
  // does (1000 + 100) and 999 does not (999 + 99). A limit of 0 is left out, as it would otherwise
  // match with nothing used.
  const bool cacheFull =
      figures.diskLimit > 0 && figures.diskUsed + figures.diskUsed / 10 >= figures.diskLimit;
  if (mentionsCacheLimit(libraryText) || cacheFull)
    return format(tx(CacheLimitText), sizeText(figures.memoryLimit).c_str(),
                  sizeText(figures.diskLimit).c_str(), figures.folder.c_str(),
                  libraryText.c_str());
  if (!libraryText.empty()) return libraryText;
  return format(tx(UnknownCauseText), operation, figures.folder.c_str(),
                sizeText(figures.freeBytes).c_str(), sizeText(figures.diskUsed).c_str(),
                sizeText(figures.diskLimit).c_str());
}

std::string libraryFailureCause(const std::string& libraryText, const char* operation) {
  CacheFigures figures;
  figures.folder = magickTemporaryFolder();
  struct statvfs info {};
  figures.freeKnown = ::statvfs(figures.folder.c_str(), &info) == 0;
  // f_bavail leaves out blocks reserved for privileged users and counts in units of f_frsize;
  // widening it first keeps the product in 64 bits.
  figures.freeBytes = figures.freeKnown ? static_cast<uint64_t>(info.f_bavail) * info.f_frsize : 0;
  figures.diskUsed = static_cast<uint64_t>(MagickGetResource(DiskResource));
  figures.diskLimit = static_cast<uint64_t>(MagickGetResourceLimit(DiskResource));
  figures.memoryLimit = static_cast<uint64_t>(MagickGetResourceLimit(MemoryResource));
  return libraryFailureCause(libraryText, operation, figures);
}

std::string writeFailureCause(const std::string& path, int error) {
  // A used-up quota stops writes even when the disk has space, so it shares the text, and strerror
  // tells the two apart.
  if (error == ENOSPC || error == EDQUOT)
    return format(tx(WriteFullText), path.c_str(), std::strerror(error));
  return format("%s: %s", path.c_str(), std::strerror(error));
}

std::string unreadableFrameText(int number, const std::string& why) {
  return format(tx(UnreadableFrameText), number, why.c_str());
}
