/*
 * Saves the frame list and panel settings as a project archive, reads such a file back and adds
 * its frames to the list. On saving, frames in the work folder become archive members and the
 * others are kept as references to their paths; members are measured first, because the manifest
 * lists their sizes and checksums. On reading, the whole manifest is parsed before any member is
 * copied out, so a bad manifest creates no files. The manifest is a fixed sequence of lines, so
 * projectManifest() and the reading functions must agree on keys, order and ranges. Opening takes
 * two steps: readProject() fills an OpenedProject, and addProjectFrames() then turns it into list
 * entries.
 */
#include "project/project_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <sstream>

#include "common/output_file.h"
#include "common/services.h"
#include "common/text.h"
#include "common/translation.h"
#include "platform/app_paths.h"
#include "platform/file_helpers.h"
#include "project/frame_files.h"
#include "project/project_archive.h"

namespace {
const char* const CannotSave = N_("保存工程失败：\r\n%s");
const char* const CannotRead = N_("无法读取工程文件：\r\n%s");
const char* const NotAProject = N_("无法打开工程文件，该文件不是本程序的工程文件：\r\n%s");
const char* const DamagedProject = N_("无法打开工程文件，文件已损坏或不完整：\r\n%s");
const char* const NewerProject = N_("无法打开工程文件，该工程由更新版本的程序保存，请升级程序后再打开：\r\n%s");
const char* const UnsafeProject = N_("无法打开工程文件，文件中含有不安全的文件名：\r\n%s");

// "Cat.PNG" gives "png"; a name with no dot, or with a dot at its end, gives an empty string. The
// cast matters because tolower() is undefined for negative values, which UTF-8 bytes can be where
// char is signed.
std::string lowerExtension(const std::string& path) {
  const std::string name = fileNamePart(path);
  const size_t dot = name.rfind('.');
  std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

// Stored frames keep their ending when it is one of the picture endings;
// the add operation types a file by its first bytes anyway.
std::string storedExtension(const std::string& path) {
  // The ending becomes part of a member name, so limiting it to this list also keeps characters
  // out that isSafeMemberName() would refuse.
  const std::string extension = lowerExtension(path);
  for (const char* known : {"png", "jpg", "jpeg", "gif", "bmp"})
    if (extension == known) return extension;
  return "png";
}

// --- The manifest's reader: one "key value" line after the other.
class ManifestReader {
public:
  explicit ManifestReader(const std::string& text) : in_(text) {}

  // The next line's value for `key`; false when the line has another key.
  bool take(const char* key, std::string& value) {
    // The line is used up even when its key is wrong, so a caller cannot try another key on it;
    // the callers treat a mismatch as damage.
    std::string line;
    if (!std::getline(in_, line)) return false;
    const std::string prefix = std::string(key) + " ";
    // A bare key counts as an empty value, which is how the "frame" and "end" marker lines are
    // read.
    if (line == key) {
      value.clear();
      return true;
    }
    // The prefix includes the space, so the key "frame" does not match the line "frames 3".
    if (line.compare(0, prefix.size(), prefix) != 0) return false;
    value = line.substr(prefix.size());
    return true;
  }
  bool takeText(const char* key, std::string& plain) {
    std::string value;
    return take(key, value) && unescapeManifestText(value, plain);
  }
  // Wants exactly `count` numbers with single spaces between them. For a count of 2, "3 5" passes;
  // "3" fails when the second number is missing, and "3 5 7" fails the final test. Ranges are left
  // to the caller.
  bool takeInts(const char* key, std::vector<long long>& numbers, size_t count) {
    std::string value;
    if (!take(key, value)) return false;
    numbers.clear();
    const char* p = value.c_str();
    for (size_t i = 0; i < count; ++i) {
      char* end = nullptr;
      // strtoll() reports overflow through errno and never clears it, so an old value would make a
      // good number fail.
      errno = 0;
      const long long n = std::strtoll(p, &end, 10);
      if (end == p || errno != 0 || (*end != ' ' && *end != '\0')) return false;
      numbers.push_back(n);
      p = *end == ' ' ? end + 1 : end;
    }
    return *p == '\0';
  }
  // Reads a line to find out, so it is only fit for the last call on a reader.
  bool atEnd() {
    std::string rest;
    return !std::getline(in_, rest);
  }

private:
  std::istringstream in_;
};

bool inRange(long long value, long long low, long long high) { return value >= low && value <= high; }

// Values are checked as long long before they are narrowed to int, so a huge number cannot wrap
// into the allowed range. On failure the panel may be partly filled, and the caller must not use
// it.
bool readPanel(ManifestReader& reader, ProjectPanel& panel) {
  std::vector<long long> n;
  if (!reader.takeInts("panel.size", n, 3) || !inRange(n[0], 0, 10000) || !inRange(n[1], 1, 100000) ||
      !inRange(n[2], 1, 100000))
    return false;
  panel.sizeEntry = static_cast<int>(n[0]);
  panel.width = static_cast<int>(n[1]);
  panel.height = static_cast<int>(n[2]);
  struct Field {
    const char* key;
    int* value;
    int high;
  };
  // The last number of each field is the highest value accepted, and the order is that of the
  // lines in projectManifest().
  for (const Field& field : {Field{"panel.loop", &panel.loopEntry, 9},
                             Field{"panel.colours", &panel.colourEntry, 12},
                             Field{"panel.uniformity", &panel.uniformityEntry, 10},
                             Field{"panel.dither", &panel.ditherEntry, 13}}) {
    if (!reader.takeInts(field.key, n, 1) || !inRange(n[0], 0, field.high)) return false;
    *field.value = static_cast<int>(n[0]);
  }
  return true;
}

// A stored file's line: "file NAME SIZE CRC".
struct StoredFile {
  std::string name;
  uint64_t size = 0;
  uint32_t crc = 0;
};

bool parseStored(const std::string& value, StoredFile& stored) {
  std::istringstream in(value);
  unsigned long long size = 0, crc = 0;
  std::string rest;
  // Reading a fourth word must fail, or the line has too much on it. The checksum is read into a
  // wider type so that a value above 32 bits is refused instead of cut short.
  if (!(in >> stored.name >> size >> crc) || (in >> rest) || crc > 0xFFFFFFFFull) return false;
  stored.size = size;
  stored.crc = static_cast<uint32_t>(crc);
  // The name rule allows no blanks, so splitting the line at blanks cannot break a valid name.
  return isSafeMemberName(stored.name);
}

bool readDelay(ManifestReader& reader, double& delay) {
  std::string value;
  // The test for an empty value is needed because strtod() would stop at once on the terminating
  // NUL, and the line would pass as a delay of 0.
  if (!reader.take("delay", value) || value.empty()) return false;
  char* end = nullptr;
  delay = std::strtod(value.c_str(), &end);
  // NaN fails the first comparison, and infinity fails the second, though strtod() accepts both as
  // text.
  return *end == '\0' && delay >= 0 && delay <= 1e6;
}

// Reads the lines after "source" in the order in which projectManifest() writes them. The closing
// "end" line must be bare, which catches a frame with missing or extra lines.
bool readFrameBody(ManifestReader& reader, ProjectFrame& frame) {
  std::vector<long long> n;
  if (!readDelay(reader, frame.delay)) return false;
  if (!reader.takeInts("transition", n, 1) || !inRange(n[0], 0, 1)) return false;
  frame.isTransition = static_cast<int>(n[0]);
  if (!reader.takeInts("caption", n, 4) || !inRange(n[0], 0, 1) || !inRange(n[1], 0, 5) ||
      !inRange(n[2], 0, 0xFFFFFF) || !inRange(n[3], 0, 0xFFFFFF))
    return false;
  frame.text.enabled = static_cast<unsigned>(n[0]);
  frame.text.position = static_cast<unsigned>(n[1]);
  frame.text.backColour = static_cast<uint32_t>(n[2]);
  frame.text.fillColour = static_cast<uint32_t>(n[3]);
  std::string end;
  return reader.takeText("font", frame.text.fontName) && reader.takeText("text", frame.text.caption) &&
         reader.take("end", end) && end.empty();
}

// A frame's source: "file NAME SIZE CRC" for a stored one, "reference PATH"
// for the user's own.
bool readSource(const std::string& line, ProjectFrame& frame, StoredFile& stored) {
  // Cleared first so that a reference leaves an empty name behind.
  stored = {};
  if (line.rfind("file ", 0) == 0) {
    frame.stored = true;
    return parseStored(line.substr(5), stored);
  }
  if (line.rfind("reference ", 0) == 0) {
    frame.stored = false;
    // Only an absolute path is accepted, so what a reference points to does not depend on the
    // current directory.
    return unescapeManifestText(line.substr(10), frame.path) && !frame.path.empty() &&
           frame.path.front() == '/';
  }
  return false;
}

// The two vectors run in parallel: stored[i] describes the source of frames[i], so both must grow
// together.
struct ParsedManifest {
  ProjectPanel panel;
  std::vector<ProjectFrame> frames;
  std::vector<StoredFile> stored;  // per frame; empty name for references
};

// The order of the checks decides the answer: without the magic line the text is Foreign, with an
// unreadable version Damaged. A higher version is reported before the rest is parsed, because its
// lines may follow other rules.
ProjectRefusal parseManifest(const std::string& text, ParsedManifest& parsed) {
  std::istringstream lines(text);
  std::string first, second;
  if (!std::getline(lines, first) || first != ProjectMagicLine) return ProjectRefusal::Foreign;
  if (!std::getline(lines, second) || second.rfind("version ", 0) != 0) return ProjectRefusal::Damaged;
  char* end = nullptr;
  const long version = std::strtol(second.c_str() + 8, &end, 10);
  // "version 2x" stops at the x, and "version " with no number gives 0; both are Damaged.
  if (*end != '\0' || version < 1) return ProjectRefusal::Damaged;
  if (version > ProjectFormatVersion) return ProjectRefusal::Newer;
  std::string rest((std::istreambuf_iterator<char>(lines)), std::istreambuf_iterator<char>());
  ManifestReader reader(rest);
  std::vector<long long> n;
  // The frame count is bounded before the loop that relies on it, so a project cannot ask for more
  // frames than the list may hold.
  if (!readPanel(reader, parsed.panel) || !reader.takeInts("frames", n, 1) || !inRange(n[0], 0, MaxFrames))
    return ProjectRefusal::Damaged;
  for (long long i = 0; i < n[0]; ++i) {
    ProjectFrame frame;
    StoredFile stored;
    std::string marker, source;
    if (!reader.take("frame", marker) || !marker.empty() || !reader.take("source", source) ||
        !readSource(source, frame, stored) || !readFrameBody(reader, frame))
      return ProjectRefusal::Damaged;
    parsed.frames.push_back(std::move(frame));
    parsed.stored.push_back(std::move(stored));
  }
  // Lines left over after the announced number of frames make the manifest Damaged as well.
  return reader.atEnd() ? ProjectRefusal::None : ProjectRefusal::Damaged;
}

// Copies the stored members out, once for each name; on any failure the
// files made so far are removed.
ProjectRefusal extractStored(const std::string& path, const std::vector<ArchiveMember>& members,
                             ParsedManifest& parsed, std::string& detail) {
  std::map<std::string, const ArchiveMember*> byName;
  // The map points into `members`, which must not change while it is in use. Should a name occur
  // twice, the later member is the one found.
  for (const ArchiveMember& member : members) byName[member.name] = &member;
  std::map<std::string, std::string> extracted;
  // Covers only files already entered in `extracted`; the file being written at the moment has to
  // be removed separately.
  auto discardAll = [&extracted] {
    for (const auto& made : extracted) ::unlink(made.second.c_str());
  };
  for (size_t i = 0; i < parsed.frames.size(); ++i) {
    if (!parsed.frames[i].stored) continue;
    const StoredFile& stored = parsed.stored[i];
    auto found = byName.find(stored.name);
    // The sizes are compared before a file is made, so a manifest that does not fit its archive is
    // refused without a copy.
    if (found == byName.end() || found->second->size != stored.size) {
      discardAll();
      return ProjectRefusal::Damaged;
    }
    auto done = extracted.find(stored.name);
    // Frames that name the same member share one extracted file: for members A, B, A, two files
    // are made and the first and third frames get the same path.
    if (done == extracted.end()) {
      std::string made;
      NewFile file = createFrameFileIn(frameFolder(appPaths()), frameFileTimeText(),
                                       storedExtension(stored.name), made);
      uint32_t crc = 0;
      // The result of close() counts too, because a write error may only show up there.
      if (!file.valid() || !copyArchiveMember(path, *found->second, file.fd(), crc) || !file.close()) {
        // The message is built before the clean-up, whose system calls could overwrite errno.
        detail = systemErrorText(made);
        file.discard();
        discardAll();
        return ProjectRefusal::Unreadable;
      }
      // The copy itself succeeded, so a different sum means the archive's data is not what the
      // manifest describes.
      if (crc != stored.crc) {
        ::unlink(made.c_str());
        discardAll();
        return ProjectRefusal::Damaged;
      }
      done = extracted.emplace(stored.name, made).first;
    }
    parsed.frames[i].path = done->second;
  }
  return ProjectRefusal::None;
}
}  // namespace

// Keeps a text on one manifest line, since the reader splits at newlines. Backslashes are doubled
// so that a text which already contains "\n" as two characters comes back as those two characters.
std::string escapeManifestText(const std::string& text) {
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // Remaining control bytes become four characters, so byte 0x1B is written as \x1B. Bytes
        // from 0x80 up, as in UTF-8 text, pass through unchanged.
        if (byte < 0x20 || byte == 0x7F)
          out += format("\\x%02X", byte);
        else
          out += c;
    }
  }
  return out;
}

// The inverse of escapeManifestText(), and strict: it refuses anything but the known escapes.
// After a false return `plain` may hold the part decoded so far.
bool unescapeManifestText(const std::string& text, std::string& plain) {
  plain.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // The writer escapes each of these bytes, so a raw one cannot come from it.
    if (byte < 0x20 || byte == 0x7F) return false;
    if (text[i] != '\\') {
      plain += text[i];
      continue;
    }
    // A backslash as the last character has nothing to escape.
    if (++i >= text.size()) return false;
    switch (text[i]) {
      case '\\': plain += '\\'; break;
      case 'n': plain += '\n'; break;
      case 'r': plain += '\r'; break;
      case 't': plain += '\t'; break;
      case 'x': {
        // Both digits are checked first, because std::stoi() would also take a sign or a blank and
        // throws when it finds no number.
        if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
          return false;
        plain += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        // Steps over the first digit and onto the second; the loop's own increment then passes
        // that one.
        i += 2;
        break;
      }
      default: return false;
    }
  }
  return true;
}

// Compares the path as text, without resolving links. With the folder "/tmp/w/", cut to "/tmp/w",
// "/tmp/w/a.png" matches, but "/tmp/work/a.png" does not, because the character after the prefix
// must be a slash. The folder itself is no match either.
bool isWorkFolderFile(const std::string& path, const std::string& workFolder) {
  if (workFolder.empty()) return false;
  std::string folder = workFolder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

bool holdsWorkFolderFrames(const FrameList& frames, const std::string& workFolder) {
  for (const auto& entry : frames)
    if (isWorkFolderFile(entry->sourcePath, workFolder)) return true;
  return false;
}

bool hasProjectExtension(const std::string& path) {
  // Skips the constant's first character, as lowerExtension() returns the ending without its dot.
  // The comparison ignores the case of the path only, so the constant has to be in lower case.
  return lowerExtension(path) == std::string(ProjectExtension + 1);
}

// Gives one name per frame, in list order, and an empty one for a frame outside the work folder.
// Work files A, B, A get frames/000001, frames/000002 and frames/000001 plus their endings, so a
// file used twice is stored once.
std::vector<std::string> storedMemberNames(const FrameList& frames, const std::string& workFolder) {
  std::map<std::string, std::string> names;  // one member for each file
  std::vector<std::string> perFrame;
  for (const auto& entry : frames) {
    std::string name;
    if (isWorkFolderFile(entry->sourcePath, workFolder)) {
      // The lookup inserts the path, so names.size() below already counts it and numbering starts
      // at 1.
      std::string& known = names[entry->sourcePath];
      if (known.empty())
        known = format("frames/%06zu.%s", names.size(), storedExtension(entry->sourcePath).c_str());
      name = known;
    }
    perFrame.push_back(name);
  }
  return perFrame;
}

// Expects `storedNames` to hold one name for each frame, as storedMemberNames() returns it. The
// keys and their order are what readPanel(), readSource() and readFrameBody() look for, so a
// change here needs the same change there.
std::string projectManifest(const FrameList& frames, const ProjectPanel& panel,
                            const std::vector<std::string>& storedNames,
                            const std::map<std::string, ArchiveWritten>& storedFiles) {
  std::string text = format("%s\nversion %d\n", ProjectMagicLine, ProjectFormatVersion);
  text += format("panel.size %d %d %d\npanel.loop %d\npanel.colours %d\npanel.uniformity %d\npanel.dither %d\n",
                 panel.sizeEntry, panel.width, panel.height, panel.loopEntry, panel.colourEntry,
                 panel.uniformityEntry, panel.ditherEntry);
  text += format("frames %d\n", frames.count());
  for (int i = 0; i < frames.count(); ++i) {
    const FrameEntry& entry = *frames.at(i);
    const std::string& name = storedNames[static_cast<size_t>(i)];
    text += "frame\n";
    if (name.empty()) {
      text += "source reference " + escapeManifestText(entry.sourcePath) + "\n";
    } else {
      auto found = storedFiles.find(name);
      // A name without a measurement would be written with size and checksum 0; saveProject()
      // measures each stored name before it calls this.
      const ArchiveWritten sums = found == storedFiles.end() ? ArchiveWritten{} : found->second;
      text += format("source file %s %llu %lu\n", name.c_str(), static_cast<unsigned long long>(sums.size),
                     static_cast<unsigned long>(sums.crc));
    }
    const FrameText& caption = *entry.frameText;
    // Seventeen significant digits bring a double back exactly. The flags are reduced to 0 or 1
    // and the colours to 24 bits, because the reader refuses larger values.
    text += format("delay %.17g\ntransition %d\ncaption %u %u %u %u\n", entry.delay,
                   entry.isTransition ? 1 : 0, caption.enabled ? 1u : 0u, caption.position,
                   caption.backColour & 0xFFFFFF, caption.fillColour & 0xFFFFFF);
    text += "font " + escapeManifestText(caption.fontName) + "\ntext " +
            escapeManifestText(caption.caption) + "\nend\n";
  }
  return text;
}

namespace {
// The size and checksum of a file as it is now.
bool measureFile(const std::string& path, ArchiveWritten& sums) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  std::string chunk(1 << 16, '\0');
  sums = {};
  ssize_t got = 0;
  // An interrupted read enters the loop only to be tried again; any other error ends it with got
  // below 0.
  while ((got = ::read(fd, chunk.data(), chunk.size())) > 0 || (got < 0 && errno == EINTR)) {
    if (got < 0) continue;
    sums.crc = crc32Update(sums.crc, chunk.data(), static_cast<size_t>(got));
    sums.size += static_cast<uint64_t>(got);
  }
  // close() may change errno, and the caller builds its message from it.
  const int saved = errno;
  ::close(fd);
  errno = saved;
  return got == 0;
}

void showSaveFailure(const std::string& reason) {
  showMessage(format(tx(CannotSave), reason.c_str()), tx(titles::Error), MessageIcon::Error);
}
}  // namespace

// Measures the work files, writes the manifest from those numbers and then hands everything to
// writeArchive(). A failure is shown to the user here, so the caller only needs the result.
bool saveProject(const std::string& path, const FrameList& frames, const ProjectPanel& panel,
                 const std::string& workFolder) {
  const std::vector<std::string> names = storedMemberNames(frames, workFolder);
  std::map<std::string, ArchiveWritten> sums;
  std::vector<ArchiveSource> members;
  for (int i = 0; i < frames.count(); ++i) {
    const std::string& name = names[static_cast<size_t>(i)];
    // `sums` doubles as the record of names already dealt with, so a file shared by several frames
    // is measured and added once.
    if (name.empty() || sums.count(name)) continue;
    const std::string& source = frames.at(i)->sourcePath;
    if (!measureFile(source, sums[name])) {
      showSaveFailure(systemErrorText(source));
      return false;
    }
    // Marked as checked with the measured sums, which makes writeMember() compare them with what
    // it copies.
    members.push_back({name, source, "", true, sums[name]});
  }
  // A frame file that changes between its measure and its copy would not
  // match its manifest line: the write then fails and the old file stays.
  members.push_back({ProjectManifestName, "", projectManifest(frames, panel, names, sums), false, {}});
  std::vector<ArchiveWritten> written;
  std::string error;
  const bool saved = writeArchive(path, members, written, error);
  if (!saved) showSaveFailure(error);
  return saved;
}

// Lists the archive, parses its manifest and extracts the stored frames, stopping at the first
// refusal. `project` is changed only after all of that has succeeded.
ProjectRefusal readProject(const std::string& path, OpenedProject& project, std::string& detail) {
  std::vector<ArchiveMember> members;
  const ArchiveProblem problem = listArchive(path, members, detail);
  switch (problem) {
    case ArchiveProblem::None: break;
    case ArchiveProblem::Unreadable: return ProjectRefusal::Unreadable;
    case ArchiveProblem::Foreign: return ProjectRefusal::Foreign;
    case ArchiveProblem::Damaged: return ProjectRefusal::Damaged;
    case ArchiveProblem::Unsafe: return ProjectRefusal::Unsafe;
  }
  const ArchiveMember* manifest = nullptr;
  for (const ArchiveMember& member : members)
    if (member.name == ProjectManifestName) manifest = &member;
  // A well-formed tar file without a manifest is some other archive, so it counts as Foreign and
  // not as Damaged.
  if (!manifest) return ProjectRefusal::Foreign;
  std::string text;
  // Tested apart from the read, because readArchiveMember() returns the same false for a member
  // that is too large and for a failed read.
  if (manifest->size > MaxManifestBytes) return ProjectRefusal::Damaged;
  if (!readArchiveMember(path, *manifest, MaxManifestBytes, text)) {
    detail = systemErrorText(path);
    return ProjectRefusal::Unreadable;
  }
  ParsedManifest parsed;
  ProjectRefusal refusal = parseManifest(text, parsed);
  if (refusal == ProjectRefusal::None) refusal = extractStored(path, members, parsed, detail);
  if (refusal != ProjectRefusal::None) return refusal;
  project.frames = std::move(parsed.frames);
  project.panel = parsed.panel;
  return ProjectRefusal::None;
}

void showProjectRefusal(ProjectRefusal refusal, const std::string& path, const std::string& detail) {
  const char* pattern = nullptr;
  switch (refusal) {
    case ProjectRefusal::None: return;
    case ProjectRefusal::Unreadable: pattern = CannotRead; break;
    case ProjectRefusal::Foreign: pattern = NotAProject; break;
    case ProjectRefusal::Damaged: pattern = DamagedProject; break;
    case ProjectRefusal::Newer: pattern = NewerProject; break;
    case ProjectRefusal::Unsafe: pattern = UnsafeProject; break;
  }
  // For an unreadable file the detail already has the form "PATH: reason", so it takes the place
  // of the bare path.
  const std::string subject = refusal == ProjectRefusal::Unreadable && !detail.empty() ? detail : path;
  showMessage(format(tx(pattern), subject.c_str()), tx(titles::Error), MessageIcon::Error);
}

// Appends the project's frames to the end of the list and returns how many were added, which can
// be fewer than the project holds.
int addProjectFrames(AddContext& context, const OpenedProject& project) {
  int added = 0;
  // The complete list of paths is needed up front, because prepareThumbnailsAhead() is given all
  // of them with the current position.
  std::vector<std::string> paths;
  for (const ProjectFrame& frame : project.frames) paths.push_back(frame.path);
  for (size_t i = 0; i < project.frames.size(); ++i) {
    const ProjectFrame& frame = project.frames[i];
    prepareThumbnailsAhead(paths, i);
    if (context.frames.count() >= MaxFrames) {
      showFrameLimitWarning();
      break;
    }
    const int index = context.frames.count();
    const float delay = static_cast<float>(frame.delay);
    const int made = frame.isTransition ? addTransitionImage(context, frame.path, delay, index)
                                        : addImageFile(context, -1, frame.path, delay);
    // A picture that could not be added is passed over, and the frames after it still get their
    // turn.
    if (made != 1) continue;
    FrameEntry* entry = context.frames.at(context.frames.count() - 1);
    // The add functions were given the delay as a float. The stored double is put back, and the
    // row label is rebuilt so that it agrees with it.
    entry->delay = frame.delay;
    entry->delayText = formatDelayText(frame.delay);
    *entry->frameText = frame.text;
    entry->isTransition = frame.isTransition;
    // Writing to an entry directly tells no observer, so the changed row has to be announced here.
    context.frames.notifyChanged(index, index);
    ++added;
  }
  return added;
}
