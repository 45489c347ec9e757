// The container of a project file: a plain POSIX tar archive of regular
// files. Written here through a temporary file and a rename, read back as
// hostile input: every header is checked (checksum, type, name, size), the
// archive must end with its end marker exactly at the end of the file, and
// a name that could leave a folder ("..", "/x", a link) refuses the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The most members, and the largest member, a project may hold.
inline constexpr size_t MaxArchiveMembers = 4000;
inline constexpr uint64_t MaxArchiveMemberBytes = 1ull << 30;

// What a written file member held, for the reader's check.
struct ArchiveWritten {
  uint64_t size = 0;
  uint32_t crc = 0;
};

// One member to write: the bytes themselves, or the file they are read from.
struct ArchiveSource {
  std::string name;        // the member's name in the archive
  std::string sourcePath;  // read from this file when not empty
  std::string bytes;       // else these bytes
  // When set, a source file that no longer has this size and checksum (it
  // changed since it was measured) fails the write.
  bool checked = false;
  ArchiveWritten expected;
};

// Writes the members in order to `target` (temporary file, then rename).
// `written` gets each member's size and checksum. False with "PATH: reason".
// A member whose source changes while it is read fails the write.
bool writeArchive(const std::string& target, const std::vector<ArchiveSource>& members,
                  std::vector<ArchiveWritten>& written, std::string& error);

// A member found by the reader.
struct ArchiveMember {
  std::string name;
  uint64_t offset = 0;  // of its first data byte in the file
  uint64_t size = 0;
};

enum class ArchiveProblem { None, Unreadable, Foreign, Damaged, Unsafe };

// Lists the members of `path` without reading their data. A file that does
// not begin with a valid header is Foreign; a bad header later, a short
// file, a missing end marker or bytes after it are Damaged; a member that is
// no regular file, or whose name is not a plain relative name of letters,
// digits, '.', '_', '-' and '/' without "." or ".." parts, is Unsafe.
// `error` says more for the Unreadable case ("PATH: reason").
ArchiveProblem listArchive(const std::string& path, std::vector<ArchiveMember>& members,
                           std::string& error);

// Whether `name` passes the reader's name rule.
bool isSafeMemberName(std::string_view name);

// Reads a member's bytes (bounded by `limit`); false when the file cannot
// be read or the member is larger.
bool readArchiveMember(const std::string& path, const ArchiveMember& member, size_t limit,
                       std::string& bytes);

// Copies a member into the open descriptor `fd` and gives its checksum.
// False with errno set when reading or writing fails.
bool copyArchiveMember(const std::string& path, const ArchiveMember& member, int fd,
                       uint32_t& crc);

// The CRC-32 (as in zlib) of `data`, continuing from `crc`.
uint32_t crc32Update(uint32_t crc, const void* data, size_t size);
