/*
 * Writes, lists and reads the tar archive that holds a project. Writing sends a header, the data
 * and zero padding for each member to a temporary output, then the end marker, and commits it
 * last. Listing walks from header to header, checks each and records where the data lies, so the
 * reading functions can later go straight to a member by its offset. The CRC-32 helper serves both
 * directions, and its callers compare the sums to notice changed or damaged data.
 */
#include "project/project_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "common/output_file.h"
#include "common/translation.h"
#include "platform/new_files.h"

namespace {
constexpr size_t Block = 512;
constexpr size_t CopyChunk = 1 << 16;
const char* const ChangedWhileSaved = N_("文件在保存过程中被改动");

// Closes a descriptor when it goes out of scope.
struct FdGuard {
  int fd = -1;
  ~FdGuard() {
    if (fd >= 0) ::close(fd);
  }
};

// The table is built on the first call and then shared. Entry n is the result of eight shift steps
// on byte n, which lets crc32Update() take a whole byte with one lookup.
const std::array<uint32_t, 256>& crcTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> made{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      made[n] = c;
    }
    return made;
  }();
  return table;
}

// Rounds up to whole blocks: 0 stays 0, 1 gives 512, 512 stays 512 and 513 gives 1024. Callers
// check the size limit first, so the addition cannot wrap.
uint64_t paddedSize(uint64_t size) { return (size + Block - 1) / Block * Block; }

// Digits are filled in from the right: 0644 in a field of 8 becomes "0000644" and a NUL. Bits that
// do not fit are dropped, but the 11 digits of the size field hold far more than
// MaxArchiveMemberBytes.
void putOctal(char* field, size_t width, uint64_t value) {
  // width - 1 digits and a NUL, as ustar has them.
  for (size_t i = width - 1; i-- > 0; value >>= 3) field[i] = static_cast<char>('0' + (value & 7));
  field[width - 1] = '\0';
}

// The checksum's own eight bytes count as spaces, so the sum is the same before the field is
// filled and when a reader computes it again.
unsigned headerChecksum(const unsigned char* header) {
  unsigned sum = 0;
  for (size_t i = 0; i < Block; ++i) sum += (i >= 148 && i < 156) ? ' ' : header[i];
  return sum;
}

// The name must be shorter than 100 bytes, which writeMember() checks first. The zero-filled array
// then supplies the NUL after it.
std::array<unsigned char, Block> makeHeader(const std::string& name, uint64_t size) {
  std::array<unsigned char, Block> header{};
  char* h = reinterpret_cast<char*>(header.data());
  std::memcpy(h, name.data(), name.size());
  putOctal(h + 100, 8, 0644);
  putOctal(h + 108, 8, 0);
  putOctal(h + 116, 8, 0);
  putOctal(h + 124, 12, size);
  putOctal(h + 136, 12, 0);
  h[156] = '0';
  std::memcpy(h + 257, "ustar", 6);
  std::memcpy(h + 263, "00", 2);
  // The checksum comes after the other fields because it covers them. It takes six digits and a
  // NUL, and the space below completes the eight bytes.
  putOctal(h + 148, 7, headerChecksum(header.data()));
  h[155] = ' ';
  return header;
}

bool writePadding(int fd, uint64_t size) {
  static const char zeros[Block] = {};
  const uint64_t pad = paddedSize(size) - size;
  return pad == 0 || writeWholeBuffer(fd, zeros, pad);
}

// Streams a file into the archive; the size read must be the size the
// header announced.
bool copyFileInto(int fd, const std::string& source, uint64_t size, uint32_t& crc) {
  FdGuard in{::open(source.c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) return false;
  std::string chunk(CopyChunk, '\0');
  uint64_t done = 0;
  while (done < size) {
    // Never asks for more than the announced size, so a file that has grown cannot push extra
    // bytes into the archive and shift the next header.
    const ssize_t got = ::read(in.fd, chunk.data(), static_cast<size_t>(std::min<uint64_t>(CopyChunk, size - done)));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // A read of 0 bytes means the file is now shorter than announced. That sets no errno, so one
      // is chosen for the caller's message.
      if (got == 0) errno = EIO;
      return false;
    }
    crc = crc32Update(crc, chunk.data(), static_cast<size_t>(got));
    if (!writeWholeBuffer(fd, chunk.data(), static_cast<size_t>(got))) return false;
    done += static_cast<uint64_t>(got);
  }
  return true;
}

bool writeMember(int fd, const ArchiveSource& member, ArchiveWritten& written, std::string& error) {
  uint64_t size = member.bytes.size();
  if (!member.sourcePath.empty()) {
    struct stat info {};
    if (::stat(member.sourcePath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
      // When stat() succeeded but the path is no regular file, errno can still be 0 and the
      // message would have no reason to give.
      if (errno == 0) errno = EINVAL;
      error = systemErrorText(member.sourcePath);
      return false;
    }
    size = static_cast<uint64_t>(info.st_size);
  }
  // Applies the limits that listArchive() enforces on a member's size and name, before any byte of
  // the member is written.
  if (size > MaxArchiveMemberBytes || !isSafeMemberName(member.name) || member.name.size() >= 100) {
    errno = EFBIG;
    error = systemErrorText(member.sourcePath.empty() ? member.name : member.sourcePath);
    return false;
  }
  const auto header = makeHeader(member.name, size);
  uint32_t crc = 0;
  // A failure here leaves the error text empty, and writeArchive() then reports the output's path
  // with errno.
  if (!writeWholeBuffer(fd, header.data(), header.size())) return false;
  if (member.sourcePath.empty()) {
    crc = crc32Update(0, member.bytes.data(), member.bytes.size());
    if (!writeWholeBuffer(fd, member.bytes.data(), member.bytes.size())) return false;
  } else if (!copyFileInto(fd, member.sourcePath, size, crc)) {
    error = systemErrorText(member.sourcePath);
    return false;
  }
  written = {size, crc};
  // The sums come from the bytes actually copied, so a source edited without a change of size is
  // still caught by its CRC.
  if (member.checked && (size != member.expected.size || crc != member.expected.crc)) {
    error = member.sourcePath + ": " + tx(ChangedWhileSaved);
    return false;
  }
  return writePadding(fd, size);
}

// pread() may return fewer bytes than asked for, hence the loop. It works on its own offset and
// leaves the descriptor's position alone. Reaching the end of the file early is a failure that
// does not set errno.
bool readAt(int fd, uint64_t offset, void* into, size_t size) {
  auto* bytes = static_cast<char*>(into);
  while (size > 0) {
    const ssize_t got = ::pread(fd, bytes, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    offset += static_cast<uint64_t>(got);
    size -= static_cast<size_t>(got);
  }
  return true;
}

bool allZero(const unsigned char* data, size_t size) {
  for (size_t i = 0; i < size; ++i)
    if (data[i] != 0) return false;
  return true;
}

// A ustar octal field: digits, then NUL or space padding only.
bool readOctal(const unsigned char* field, size_t width, uint64_t& value) {
  value = 0;
  size_t i = 0;
  while (i < width && field[i] == ' ') ++i;
  const size_t first = i;
  for (; i < width && field[i] >= '0' && field[i] <= '7'; ++i) {
    // Stops before the multiplication could overflow: any value below 2^60 stays below 2^63 after
    // the next digit.
    if (value >> 60) return false;
    value = value * 8 + (field[i] - '0');
  }
  // A field without a digit is refused rather than read as 0.
  if (i == first) return false;
  for (; i < width; ++i)
    if (field[i] != '\0' && field[i] != ' ') return false;
  return true;
}

bool validHeader(const unsigned char* header, uint64_t& size) {
  uint64_t stored = 0;
  if (!readOctal(header + 148, 8, stored) || stored != headerChecksum(header)) return false;
  // Only five bytes are compared, so the POSIX magic with its NUL and the old GNU form with a
  // space both pass.
  if (std::memcmp(header + 257, "ustar", 5) != 0) return false;
  return readOctal(header + 124, 12, size);
}

std::string fieldText(const unsigned char* field, size_t width) {
  // A name that fills the whole field has no NUL, so the width has to bound the search.
  size_t length = 0;
  while (length < width && field[length] != '\0') ++length;
  return std::string(reinterpret_cast<const char*>(field), length);
}
}  // namespace

// The inversion on entry undoes the one on return, so feeding data in pieces gives the same sum as
// one call over all of it. A new sum starts with 0.
uint32_t crc32Update(uint32_t crc, const void* data, size_t size) {
  const auto& table = crcTable();
  const auto* bytes = static_cast<const unsigned char*>(data);
  crc ^= 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

bool isSafeMemberName(std::string_view name) {
  if (name.empty() || name.size() >= 100 || name.front() == '/' || name.back() == '/') return false;
  size_t start = 0;
  // Checks the name part by part: "frames/000001.png" has two good parts, while "a//b" fails on an
  // empty part and "a/../b" on "..".
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    for (char c : part)
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-')) return false;
    start = end + 1;
  }
  return true;
}

bool writeArchive(const std::string& target, const std::vector<ArchiveSource>& members,
                  std::vector<ArchiveWritten>& written, std::string& error) {
  OutputTarget resolved;
  if (!resolveOutputTarget(target, resolved, error)) return false;
  TemporaryOutput output;
  if (!output.create(resolved, ".pgproj", error)) return false;
  written.assign(members.size(), {});
  for (size_t i = 0; i < members.size(); ++i) {
    // Cleared for each member so that writeMember() can tell a fresh error from one left by
    // earlier calls.
    errno = 0;
    if (!writeMember(output.fd(), members[i], written[i], error)) {
      if (error.empty()) error = systemErrorText(output.path());
      return false;
    }
  }
  static const char endMarker[2 * Block] = {};
  if (!writeWholeBuffer(output.fd(), endMarker, sizeof endMarker)) {
    error = systemErrorText(output.path());
    return false;
  }
  // The target is replaced only at this point; the earlier returns all leave without a commit.
  return output.commit(error);
}

ArchiveProblem listArchive(const std::string& path, std::vector<ArchiveMember>& members,
                           std::string& error) {
  members.clear();
  FdGuard in{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  struct stat info {};
  if (in.fd < 0 || ::fstat(in.fd, &info) != 0) {
    error = systemErrorText(path);
    return ArchiveProblem::Unreadable;
  }
  if (!S_ISREG(info.st_mode)) {
    errno = EINVAL;
    error = systemErrorText(path);
    return ArchiveProblem::Unreadable;
  }
  const uint64_t length = static_cast<uint64_t>(info.st_size);
  unsigned char header[Block];
  uint64_t offset = 0;
  for (;;) {
    // A file too short for even one block is Foreign. Running out of file after a good member
    // means the end marker was never reached, which is Damaged.
    if (offset + Block > length || !readAt(in.fd, offset, header, Block))
      return members.empty() && offset == 0 ? ArchiveProblem::Foreign : ArchiveProblem::Damaged;
    if (allZero(header, Block)) break;
    uint64_t size = 0;
    if (!validHeader(header, size)) return offset == 0 ? ArchiveProblem::Foreign : ArchiveProblem::Damaged;
    const char type = static_cast<char>(header[156]);
    const std::string name = fieldText(header, 100);
    // Both '0' and NUL mark a regular file. Byte 345 starts the ustar name prefix, which would put
    // a folder in front of the name checked here, so it must be empty.
    if ((type != '0' && type != '\0') || header[345] != '\0' || !isSafeMemberName(name))
      return ArchiveProblem::Unsafe;
    // The size is bounded before it is rounded and added below, so neither sum can wrap.
    if (size > MaxArchiveMemberBytes || members.size() >= MaxArchiveMembers)
      return ArchiveProblem::Damaged;
    const uint64_t data = offset + Block;
    if (data + paddedSize(size) > length) return ArchiveProblem::Damaged;
    members.push_back({name, data, size});
    // A 700-byte member with its header at 0 has its data at 512 and takes 1024 padded bytes, so
    // the next header is at 1536.
    offset = data + paddedSize(size);
  }
  // The second block of the end marker, and nothing after it.
  if (offset + 2 * Block != length || !readAt(in.fd, offset + Block, header, Block) ||
      !allZero(header, Block))
    return ArchiveProblem::Damaged;
  return members.empty() ? ArchiveProblem::Foreign : ArchiveProblem::None;
}

bool readArchiveMember(const std::string& path, const ArchiveMember& member, size_t limit,
                       std::string& bytes) {
  // Checked before the buffer is allocated, because the size comes from the file.
  if (member.size > limit) return false;
  FdGuard in{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (in.fd < 0) return false;
  bytes.assign(static_cast<size_t>(member.size), '\0');
  return readAt(in.fd, member.offset, bytes.data(), bytes.size());
}

// On failure part of the data may already be in `fd`, so the caller has to discard what it was
// writing. The sum is not compared here; that is left to the caller.
bool copyArchiveMember(const std::string& path, const ArchiveMember& member, int fd,
                       uint32_t& crc) {
  FdGuard in{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (in.fd < 0) return false;
  std::string chunk(CopyChunk, '\0');
  crc = 0;
  for (uint64_t done = 0; done < member.size;) {
    const size_t size = static_cast<size_t>(std::min<uint64_t>(CopyChunk, member.size - done));
    if (!readAt(in.fd, member.offset + done, chunk.data(), size)) {
      // readAt() does not set errno when the file ends early, so the promise of a set errno is
      // kept here.
      if (errno == 0) errno = EIO;
      return false;
    }
    crc = crc32Update(crc, chunk.data(), size);
    if (!writeWholeBuffer(fd, chunk.data(), size)) return false;
    done += size;
  }
  return true;
}
