/*
 * Tells a picture's kind by comparing its first bytes with known signatures. Only a GIF that is
 * not marked 87a needs more: its blocks are walked until a second image or the trailer decides
 * between animated and still. The walk's helpers share the file's read position, so they must be
 * called in the order in which the blocks are laid out. For a path that would not open, a separate
 * function tries again and puts the reason into words.
 */
#include "project/image_sniff.h"

#include "common/translation.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
struct FileCloser {
  // unique_ptr calls its deleter only for a non-null pointer, so fclose() never gets null.
  void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Every read checks for the end of the file, so a GIF cut inside a block
// ends the walk instead of looping.
bool skipBytes(FILE* file, long count) { return std::fseek(file, count, SEEK_CUR) == 0; }

// The value is an int so that the end of the file stays distinct from a 0xFF byte.
bool readByte(FILE* file, int& value) {
  value = std::fgetc(file);
  return value != EOF;
}

bool skipSubBlocks(FILE* file) {
  for (;;) {
    int length;
    if (!readByte(file, length)) return false;
    if (length == 0) return true;
    // Seeking past the end succeeds, so a cut block is noticed by the next readByte().
    if (!skipBytes(file, length)) return false;
  }
}

// The low three bits n mean 2^(n+1) colours of 3 bytes each: 0 gives 6 bytes, 7 gives 768.
long colourTableSize(int flags) { return 3L << ((flags & 7) + 1); }

// Walks the blocks after the header: -1 at a second image, 115 at the
// trailer, -2 for anything else (an unknown byte or the end of the file).
int walkGifBlocks(FILE* file, int screenFlags) {
  // The caller has read up to 15 bytes, so the position goes back to the end of the 13-byte header
  // and screen descriptor.
  if (std::fseek(file, 13, SEEK_SET) != 0) return SniffUnrecognised;
  if ((screenFlags & 0x80) && !skipBytes(file, colourTableSize(screenFlags)))
    return SniffUnrecognised;
  bool imageSeen = false;
  for (;;) {
    int block;
    if (!readByte(file, block)) return SniffUnrecognised;
    if (block == ',') {
      if (imageSeen) return SniffAnimatedGif;
      int flags;
      // The 8 bytes are the image's left, top, width and height, two bytes each.
      if (!skipBytes(file, 8) || !readByte(file, flags)) return SniffUnrecognised;
      if ((flags & 0x80) && !skipBytes(file, colourTableSize(flags))) return SniffUnrecognised;
      if (!skipBytes(file, 1) || !skipSubBlocks(file)) return SniffUnrecognised;
      imageSeen = true;
    } else if (block == '!') {
      int label;
      if (!readByte(file, label)) return SniffUnrecognised;
      bool ok = true;
      // For 0xF9 the 6 bytes are the length byte, four data bytes and the terminator. For 0xFF and
      // 0x01 the length byte and the fixed part (11 and 12 bytes) are skipped before the
      // sub-blocks.
      if (label == 0xF9) ok = skipBytes(file, 6);
      else if (label == 0xFE) ok = skipSubBlocks(file);
      else if (label == 0xFF) ok = skipBytes(file, 12) && skipSubBlocks(file);
      else if (label == 0x01) ok = skipBytes(file, 13) && skipSubBlocks(file);
      if (!ok) return SniffUnrecognised;
    } else if (block == ';') {
      return SniffStillGif;
    } else {
      return SniffUnrecognised;
    }
  }
}
}  // namespace

std::FILE* openImageFile(const std::string& path) {
  // Without O_NONBLOCK opening a pipe would wait for a writer.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  // Once fdopen() succeeds the stream owns the descriptor; if it fails, the descriptor still has
  // to be closed here.
  std::FILE* file = ::fdopen(fd, "rb");
  if (!file) ::close(fd);
  return file;
}

std::string cannotOpenReason(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  struct stat info;
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  ::close(fd);
  return regular ? "" : tx("不是普通文件");
}

int sniffImageFile(const std::string& path) {
  FilePtr file(openImageFile(path));
  if (!file) return SniffCannotOpen;
  unsigned char head[15] = {};
  size_t got = std::fread(head, 1, sizeof head, file.get());
  if (got < 2) return SniffUnrecognised;
  if (head[0] == 'B' && head[1] == 'M') return SniffBmp;
  if (head[0] == 0xFF && head[1] == 0xD8) return SniffJpeg;
  if (head[0] == 0x89 && head[1] == 'P') return SniffPng;
  if (head[0] != 'G' || head[1] != 'I') return SniffUnrecognised;
  if (got >= 6 && std::memcmp(head + 3, "87a", 3) == 0) return SniffStillGif;
  // The flags byte at offset 10 and the walk from offset 13 both need the full 13 bytes.
  if (got < 13) return SniffUnrecognised;
  return walkGifBlocks(file.get(), head[10]);
}
