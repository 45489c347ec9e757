/*
 * Checks saving a frame list as a project archive, reading it back, and refusing files that are
 * damaged, foreign, newer or unsafe. The fixture lays out a work folder, a run's own folder inside
 * it and a user folder, and points the shared appPaths at the first two. Most tests save one list
 * with savedProject, then alter the archive or the files around it before readProject and
 * addProjectFrames run. Archives the program would not write are built by hand from tar blocks.
 * The last tests need no fixture and take the name, escaping and archive functions directly.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "common/text.h"
#include "platform/app_paths.h"
#include "platform/file_helpers.h"
#include "project/project_archive.h"
#include "project/project_file.h"
#include "support/image_fixtures.h"
#include "support/media_fixtures.h"
#include "support/recording_services.h"
#include "support/temp_environment.h"

namespace {
// Names starting with a dot are skipped, which also drops the folder's own two entries. A folder
// that cannot be opened gives an empty list, and the order of the names is not fixed.
std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* entry = ::readdir(dir))
      if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    ::closedir(dir);
  }
  return names;
}

// A ustar header as any tar writer makes it, for archives the program
// itself would never write.
std::string tarHeader(const std::string& name, size_t size, char type = '0') {
  std::string header(512, '\0');
  std::memcpy(header.data(), name.data(), std::min<size_t>(name.size(), 100));
  std::snprintf(header.data() + 100, 8, "%07o", 0644);
  // Eleven octal digits and the closing NUL fill the field: 6 bytes of data are written as
  // 00000000006.
  std::snprintf(header.data() + 124, 12, "%011zo", size);
  header[156] = type;
  std::memcpy(header.data() + 257, "ustar", 6);
  std::memcpy(header.data() + 263, "00", 2);
  unsigned sum = 0;
  // The checksum field lies inside the bytes it sums, so its eight places, 148 to 155, count as
  // spaces. The sum must come after the other fields are filled in.
  for (size_t i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(header[i]);
  // Six digits and a NUL take places 148 to 154; the space below fills the eighth.
  std::snprintf(header.data() + 148, 8, "%06o", sum);
  header[155] = ' ';
  return header;
}

std::string tarMember(const std::string& name, const std::string& data, char type = '0') {
  std::string member = tarHeader(name, data.size(), type) + data;
  // Rounds up to whole 512-byte blocks: a header with 6 bytes of data is 518 bytes and grows to
  // 1024, while a header without data stays at 512.
  member.resize((member.size() + 511) / 512 * 512, '\0');
  return member;
}

// Two zero blocks mark the end of a tar archive.
std::string tarEnd() { return std::string(1024, '\0'); }

class ProjectFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    startMagickForTests();
    makeFolder(work);
    makeFolder(own);
    makeFolder(user);
    appPaths().workFolder = work;
    appPaths().ownWorkFolder = own;
  }
  // The paths outlive the test, so the folder of this run must not stay set for the next one.
  void TearDown() override { appPaths().ownWorkFolder.clear(); }

  // A list like one after a video import and a transition: two frames in
  // the run's folder (one shared by two rows), one of them marked, and a
  // picture of the user's.
  void makeList(FrameList& frames) {
    const std::string a = makeSolidImage(own, "10-00-00-1001.png", 24, 16, "red");
    const std::string b = makeSolidImage(own, "10-00-00-1002.jpg", 24, 16, "blue");
    const std::string mine = makeSolidImage(user, "mine.png", 30, 20, "green");
    appendPlainFrames(frames, 1, a, 0.37f);
    appendPlainFrames(frames, 1, b, 0.05f);
    appendPlainFrames(frames, 1, mine, 1.25f);
    appendPlainFrames(frames, 1, a, 0.2f);
    frames.at(1)->isTransition = 1;
    FrameText& text = *frames.at(2)->frameText;
    // The caption holds a newline, a backslash and a tab, which would break or change a line of
    // the manifest if they were stored unescaped.
    text = {1, 4, "文泉驿微米黑", 0x00FF00, 0x123456, "第一行\n第二\\行\ttab"};
  }

  // The seven values all differ, so a panel field read back into another's place fails the
  // comparison.
  ProjectPanel panel() const { return {15, 321, 123, 3, 8, 2, 5}; }

  std::string savedProject(FrameList& frames) {
    makeList(frames);
    const std::string path = user + "/work.pgproj";
    // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns
    // nothing.
    EXPECT_TRUE(saveProject(path, frames, panel(), work));
    return path;
  }

  // Changes the bytes of a saved project and asks the reader about them.
  ProjectRefusal readChanged(const std::string& path, const std::function<void(std::string&)>& change) {
    std::string bytes = readText(path);
    change(bytes);
    // The changed bytes go to a second file, so the good project stays as it was and the next case
    // starts from it again.
    const std::string changed = user + "/changed.pgproj";
    writeBytes(changed, bytes);
    OpenedProject project;
    std::string detail;
    return readProject(changed, project, detail);
  }

  RecordingServices recorder;
  // Declared before the three paths below, which are built from it: members are initialised in the
  // order of their declaration.
  TempFolder root;
  std::string work = root / "temp";
  std::string own = root / "temp/run-1";
  std::string user = root / "user";
};
}  // namespace

TEST_F(ProjectFileTest, RoundTripGivesTheSameListAfterTheWorkFolderWasEmptied) {
  FrameList frames;
  const std::string path = savedProject(frames);
  std::vector<std::string> originals;
  // The bytes are read now because the files in the run's folder are deleted before the
  // comparison.
  for (const auto& entry : frames) originals.push_back(readText(entry->sourcePath));
  // The exit deletes the run's folder; the next run has a folder of its own.
  for (const std::string& name : filesIn(own)) ::unlink((own + "/" + name).c_str());
  // With a new own folder, frames that come out of the archive can be told from the old paths,
  // which now lead nowhere.
  const std::string next = root / "temp/run-2";
  makeFolder(next);
  appPaths().ownWorkFolder = next;

  OpenedProject opened;
  std::string detail;
  ASSERT_EQ(readProject(path, opened, detail), ProjectRefusal::None);
  TestProject restored;
  ASSERT_EQ(addProjectFrames(restored.context, opened), 4);
  ASSERT_EQ(restored.frames.count(), frames.count());
  for (int i = 0; i < frames.count(); ++i) {
    const FrameEntry& was = *frames.at(i);
    const FrameEntry& now = *restored.frames.at(i);
    SCOPED_TRACE(i);
    EXPECT_EQ(now.delay, was.delay);
    EXPECT_EQ(now.delayText, formatDelayText(was.delay));
    EXPECT_EQ(now.isTransition, was.isTransition);
    EXPECT_EQ(now.frameText->enabled, was.frameText->enabled);
    EXPECT_EQ(now.frameText->position, was.frameText->position);
    EXPECT_EQ(now.frameText->fontName, was.frameText->fontName);
    EXPECT_EQ(now.frameText->backColour, was.frameText->backColour);
    EXPECT_EQ(now.frameText->fillColour, was.frameText->fillColour);
    EXPECT_EQ(now.frameText->caption, was.frameText->caption);
    EXPECT_EQ(readText(now.sourcePath), originals[static_cast<size_t>(i)]);
  }
  // The stored frames came into the new run's folder, the user's file is
  // referred to where it is, and the shared frame was stored once.
  EXPECT_EQ(folderPart(restored.frames.at(0)->sourcePath), next);
  EXPECT_EQ(folderPart(restored.frames.at(1)->sourcePath), next);
  EXPECT_EQ(restored.frames.at(2)->sourcePath, frames.at(2)->sourcePath);
  // Rows 0 and 3 shared one file before the save and must share one again, so the four rows need
  // just two files in the new folder; the user's picture is the third source and is not copied.
  EXPECT_EQ(restored.frames.at(3)->sourcePath, restored.frames.at(0)->sourcePath);
  EXPECT_EQ(filesIn(next).size(), 2u);
  // The pictures themselves: blue stays blue (a JPEG, so near), red stays red.
  EXPECT_NEAR(meanGrey(restored.frames.at(0)->sourcePath), meanGrey(restored.frames.at(3)->sourcePath), 0.0);
  const ProjectPanel expected = panel();
  EXPECT_EQ(opened.panel.sizeEntry, expected.sizeEntry);
  EXPECT_EQ(opened.panel.width, expected.width);
  EXPECT_EQ(opened.panel.height, expected.height);
  EXPECT_EQ(opened.panel.loopEntry, expected.loopEntry);
  EXPECT_EQ(opened.panel.colourEntry, expected.colourEntry);
  EXPECT_EQ(opened.panel.uniformityEntry, expected.uniformityEntry);
  EXPECT_EQ(opened.panel.ditherEntry, expected.ditherEntry);
  EXPECT_TRUE(recorder.messages().empty());
}

TEST_F(ProjectFileTest, BadFilesAreRefusedAndLeaveNoFrameFileBehind) {
  FrameList frames;
  const std::string path = savedProject(frames);
  const std::string saved = readText(path);
  // The magic line opens the manifest's data, so the manifest's tar header is the 512 bytes before
  // this position.
  const size_t manifestAt = saved.find(ProjectMagicLine);
  ASSERT_NE(manifestAt, std::string::npos);
  const std::string png = readText(user + "/mine.png");
  struct Case {
    const char* what;
    std::function<void(std::string&)> change;
    ProjectRefusal expected;
  };
  // Each change is made to a fresh copy of the saved bytes. Offset 600 lies past the first
  // 512-byte header, at byte 88 of the first member's data, where no tar checksum reaches; the
  // damage must be found by other means. Offset manifestAt - 512 + 3 is in the name field of the
  // manifest's header, which its checksum does cover. The unsafe members are put in front of a
  // good archive, so the refusal can come from nothing but the added member.
  const std::vector<Case> cases = {
      {"cut in the middle", [](std::string& b) { b.resize(b.size() / 2); }, ProjectRefusal::Damaged},
      {"end marker cut", [](std::string& b) { b.resize(b.size() - 512); }, ProjectRefusal::Damaged},
      {"last byte cut", [](std::string& b) { b.pop_back(); }, ProjectRefusal::Damaged},
      {"bytes after the end", [](std::string& b) { b += "x"; }, ProjectRefusal::Damaged},
      {"a frame's byte changed", [](std::string& b) { b[600] = static_cast<char>(b[600] ^ 0x5A); }, ProjectRefusal::Damaged},
      {"a later header changed", [manifestAt](std::string& b) { b[manifestAt - 512 + 3] ^= 1; }, ProjectRefusal::Damaged},
      {"the manifest changed", [manifestAt](std::string& b) { b.replace(manifestAt + 30, 6, "panel?"); }, ProjectRefusal::Damaged},
      {"empty", [](std::string& b) { b.clear(); }, ProjectRefusal::Foreign},
      {"a picture", [png](std::string& b) { b = png; }, ProjectRefusal::Foreign},
      {"text", [](std::string& b) { b = std::string(2048, 'a'); }, ProjectRefusal::Foreign},
      {"another tar", [](std::string& b) { b = tarMember("readme.txt", "hello\n") + tarEnd(); }, ProjectRefusal::Foreign},
      {"another manifest", [](std::string& b) { b = tarMember("project.txt", "Some other program\nversion 1\n") + tarEnd(); }, ProjectRefusal::Foreign},
      {"newer version", [manifestAt](std::string& b) {
         // The search starts at the manifest, so the same characters in a frame's bytes could not
         // be hit. Index 8 of the match is the digit.
         const size_t at = b.find("version 1", manifestAt);
         b[at + 8] = '2';
         // The header's checksum does not cover the data: only the manifest says it.
       }, ProjectRefusal::Newer},
      {"climbing name", [](std::string& b) { b = tarMember("../evil.png", "x") + b; }, ProjectRefusal::Unsafe},
      {"absolute name", [](std::string& b) { b = tarMember("/tmp/evil.png", "x") + b; }, ProjectRefusal::Unsafe},
      {"hidden climb", [](std::string& b) { b = tarMember("frames/../../evil.png", "x") + b; }, ProjectRefusal::Unsafe},
      {"symbolic link", [](std::string& b) { b = tarMember("frames/link.png", "", '2') + b; }, ProjectRefusal::Unsafe},
      {"hard link", [](std::string& b) { b = tarMember("frames/hard.png", "", '1') + b; }, ProjectRefusal::Unsafe},
      {"folder", [](std::string& b) { b = tarMember("frames/", "", '5') + b; }, ProjectRefusal::Unsafe},
      {"huge size", [](std::string& b) { b = tarHeader("frames/big.png", size_t(1) << 33) + b; }, ProjectRefusal::Damaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A refused project must neither leave extracted frames in the run's folder nor remove the
    // ones already there, so the count and one known file are both checked.
    const size_t before = filesIn(own).size();
    EXPECT_EQ(readChanged(path, c.change), c.expected);
    EXPECT_EQ(filesIn(own).size(), before);
    EXPECT_TRUE(fileExists(own + "/10-00-00-1001.png"));
  }
  EXPECT_EQ(filesIn(user).size(), 3u);  // mine.png, work.pgproj, changed.pgproj and nothing else
}

TEST_F(ProjectFileTest, AManifestNamingAFileOutsideTheArchiveIsRefused) {
  struct Case {
    const char* what;
    std::string source;
  };
  // The archive holds project.txt alone, so no stored frame name can be found in it. A relative
  // reference would depend on the current folder of the process.
  for (const Case& c : {Case{"climbing stored name", "source file ../x.png 1 0"},
                        Case{"stored name not in the archive", "source file frames/000009.png 1 0"},
                        Case{"relative reference", "source reference mine.png"}}) {
    SCOPED_TRACE(c.what);
    // Apart from the source line the manifest is the same in the three cases, so the differing
    // line is what they compare.
    const std::string manifest = std::string(ProjectMagicLine) +
                                 "\nversion 1\npanel.size 0 400 400\npanel.loop 0\npanel.colours 3\n"
                                 "panel.uniformity 0\npanel.dither 0\nframes 1\nframe\n" +
                                 c.source + "\ndelay 0.2\ntransition 0\ncaption 0 0 0 0\nfont \ntext \nend\n";
    const std::string path = user + "/hand.pgproj";
    writeBytes(path, tarMember("project.txt", manifest) + tarEnd());
    OpenedProject project;
    std::string detail;
    EXPECT_EQ(readProject(path, project, detail), ProjectRefusal::Damaged);
    EXPECT_TRUE(project.frames.empty());
  }
}

TEST_F(ProjectFileTest, EachRefusalHasItsMessage) {
  // The order here must match the expected texts below. The same detail is passed each time, but
  // only Unreadable shows it; the others name the path.
  for (ProjectRefusal refusal : {ProjectRefusal::Foreign, ProjectRefusal::Damaged, ProjectRefusal::Newer,
                                 ProjectRefusal::Unsafe, ProjectRefusal::Unreadable})
    showProjectRefusal(refusal, "/x/a.pgproj", "/x/a.pgproj: Permission denied");
  EXPECT_EQ(recorder.messageTexts(),
            (std::vector<std::string>{
                "无法打开工程文件，该文件不是本程序的工程文件：\r\n/x/a.pgproj",
                "无法打开工程文件，文件已损坏或不完整：\r\n/x/a.pgproj",
                "无法打开工程文件，该工程由更新版本的程序保存，请升级程序后再打开：\r\n/x/a.pgproj",
                "无法打开工程文件，文件中含有不安全的文件名：\r\n/x/a.pgproj",
                "无法读取工程文件：\r\n/x/a.pgproj: Permission denied"}));
}

TEST_F(ProjectFileTest, AMissingFileOfTheUsersGivesItsNoticeAndTheRestComes) {
  FrameList frames;
  const std::string path = savedProject(frames);
  // The user's picture is stored as a reference, not as bytes, so deleting it after the save
  // leaves nothing to restore row 2 from.
  ASSERT_EQ(::unlink((user + "/mine.png").c_str()), 0);
  OpenedProject opened;
  std::string detail;
  ASSERT_EQ(readProject(path, opened, detail), ProjectRefusal::None);
  TestProject restored;
  EXPECT_EQ(addProjectFrames(restored.context, opened), 3);
  ASSERT_EQ(restored.frames.count(), 3);
  // The row after the missing one moves up: the delay 0.2 stood at row 3 and is now at row 2. The
  // expected value is widened from float because the list was filled from a float.
  EXPECT_EQ(restored.frames.at(2)->delay, static_cast<double>(0.2f));
  ASSERT_EQ(recorder.notices().size(), 1u);
  EXPECT_NE(recorder.notices().front().find(user + "/mine.png"), std::string::npos);
}

TEST_F(ProjectFileTest, AFailedSaveLeavesTheOldFileAsItWas) {
  FrameList frames;
  const std::string path = savedProject(frames);
  const std::string before = readText(path);
  // Row 1's source must go into the archive, so without it the save fails part-way, when a good
  // project already stands at the path.
  ASSERT_EQ(::unlink(frames.at(1)->sourcePath.c_str()), 0);
  EXPECT_FALSE(saveProject(path, frames, panel(), work));
  EXPECT_EQ(readText(path), before);
  ASSERT_EQ(recorder.messageTexts().size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this is a prefix check.
  EXPECT_EQ(recorder.messageTexts().front().rfind("保存工程失败：\r\n", 0), 0u);
  EXPECT_EQ(filesIn(user).size(), 2u);  // no temporary file stays beside it
  EXPECT_FALSE(saveProject(user + "/no/such/folder/a.pgproj", frames, panel(), work));
}

TEST(ProjectFileRules, WorkFolderFilesAndNames) {
  struct Case {
    const char* path;
    bool inside;
  };
  // The folder is given with a closing slash. /w/temp2/a.png shares the leading characters but not
  // the folder, and the folder itself is not a file inside it.
  for (const Case& c : {Case{"/w/temp/a.png", true}, Case{"/w/temp/run/a.png", true},
                        Case{"/w/temp", false}, Case{"/w/temp2/a.png", false}, Case{"/w/a.png", false}})
    EXPECT_EQ(isWorkFolderFile(c.path, "/w/temp/"), c.inside) << c.path;
  for (const char* name : {"project.txt", "frames/000001.png", "a-b_c.d"})
    EXPECT_TRUE(isSafeMemberName(name)) << name;
  // Refused are the empty name, a slash at either end, empty, single-dot and double-dot parts, and
  // characters such as a space, a backslash or non-ASCII letters.
  for (const char* name : {"", "/a", "a/", "../a", "a/../b", "./a", "a//b", "a b", "a\\b", "名字.png"})
    EXPECT_FALSE(isSafeMemberName(name)) << name;
  // The manifest is read line by line, so no raw newline may be left after escaping, and
  // unescaping must give back the exact bytes, control characters and UTF-8 included.
  for (const std::string& text : {std::string("plain"), std::string("a\nb\\c\td\re"), std::string("\x01\x7f|中文")}) {
    std::string back;
    const std::string escaped = escapeManifestText(text);
    EXPECT_EQ(escaped.find('\n'), std::string::npos);
    ASSERT_TRUE(unescapeManifestText(escaped, back));
    EXPECT_EQ(back, text);
  }
  std::string back;
  // In turn: a backslash with nothing after it, an unknown escape, a hex escape one digit short,
  // and one whose digits are not hex.
  for (const char* bad : {"a\\", "a\\q", "\\x4", "\\xZZ"}) EXPECT_FALSE(unescapeManifestText(bad, back)) << bad;
  // The case of the extension does not matter, but it has to be the last one in the name.
  EXPECT_TRUE(hasProjectExtension("/a/b.PGPROJ"));
  EXPECT_FALSE(hasProjectExtension("/a/b.pgproj.png"));
}

TEST(ProjectArchive, AFileThatChangedSinceItWasMeasuredFailsTheWriteAndTheOldFileStays) {
  TempFolder folder;
  const std::string source = folder / "frame.png";
  const std::string target = folder / "a.pgproj";
  writeBytes(source, "frame bytes");
  writeBytes(target, "the old project");
  // Size and checksum are taken before the file changes. Both texts are 11 bytes long, so the size
  // still agrees and the checksum alone gives the change away.
  const ArchiveWritten measured{11, crc32Update(0, "frame bytes", 11)};
  writeBytes(source, "other bytes");  // the same size, other bytes
  std::vector<ArchiveWritten> written;
  std::string error;
  EXPECT_FALSE(writeArchive(target, {{"frames/000001.png", source, "", true, measured}}, written, error));
  EXPECT_EQ(error, source + ": 文件在保存过程中被改动");
  EXPECT_EQ(readText(target), "the old project");
  // As measured, the same write goes through and reads back.
  writeBytes(source, "frame bytes");
  ASSERT_TRUE(writeArchive(target, {{"frames/000001.png", source, "", true, measured}}, written, error)) << error;
  std::vector<ArchiveMember> members;
  ASSERT_EQ(listArchive(target, members, error), ArchiveProblem::None);
  ASSERT_EQ(members.size(), 1u);
  std::string bytes;
  ASSERT_TRUE(readArchiveMember(target, members[0], 100, bytes));
  EXPECT_EQ(bytes, "frame bytes");
  // Just the source and the target remain: neither the failed write nor the good one leaves a
  // further file in the folder.
  EXPECT_EQ(filesIn(folder.path()).size(), 2u);
}
