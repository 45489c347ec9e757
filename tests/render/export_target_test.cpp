// What the GIF and the MP4 export do with what is at the output path: only a
// regular file is replaced, a link is followed, the owner and mode stay.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>

extern "C" {
#include <libavutil/log.h>
}

#include "recorder/recording_save.h"
#include "render/gif_export.h"
#include "render/render_frame.h"
#include "support/image_fixtures.h"
#include "support/recording_services.h"
#include "video/mp4_encode.h"
#include "video/mp4_frame_source.h"

namespace {

namespace fs = std::filesystem;

// Throws every progress report away. The tests judge an export by its return value and by what
// lies on disk, so nothing here has to be kept.
class NullSink : public ProgressSink {
public:
  void setRange(int) override {}
  void setText(const std::string&) override {}
  void setPosition(int) override {}
  void setStopEnabled(bool) override {}
  void complete(JobOutcome) override {}
};

// Returns the whole file as raw bytes. A file that cannot be opened gives an empty string, which
// then fails the caller's comparison instead of throwing.
std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Which export a test run goes through. Gif and Mp4 draw from the frame list, while RecordingGif
// hands over encoded frames held in memory. Both GIF kinds share one file extension and one
// signature check.
enum class Kind { Gif, Mp4, RecordingGif };

// A frame file's bytes, as the recorder holds its frames.
EncodedImage bytesOfImage(const std::string& path) {
  // The bytes stay encoded: they are the PNG file itself, not decoded pixels.
  const std::string bytes = bytesOf(path);
  return EncodedImage(bytes.begin(), bytes.end());
}

// Runs each test once per export kind. A test calls exportTo on a prepared path, then looks at the
// file system and at the messages that recorder collected. Tests may change output and frames
// before exporting, since exportTo reads both at the time of the call.
class ExportTargetTest : public testing::TestWithParam<Kind> {
protected:
  void SetUp() override {
    startMagickForTests();
    av_log_set_level(AV_LOG_QUIET);
    // The output size equals the size of the images makeSolidImage draws. A test that changes one
    // has to change the other, as the full-device test does with 400 x 400.
    output.width = 16;
    output.height = 16;
    frames.append(makeFrameEntry(makeSolidImage("a.png", "red"), 0.1));
    frames.append(makeFrameEntry(makeSolidImage("b.png", "blue"), 0.1));
  }
  // Uses EXPECT_TRUE because ASSERT_TRUE can only stand in a function that returns void. After a
  // failed conversion the path is still returned, and the test is already marked as failed.
  std::string makeSolidImage(const std::string& name, const std::string& colour) {
    const std::string path = sources + "/" + name;
    EXPECT_TRUE(runConvert("-size 16x16 xc:" + colour + " '" + path + "'"));
    return path;
  }
  // Runs the export of this test's kind; true when it finished.
  bool exportTo(const std::string& path) {
    const RenderContext context{output, fonts};
    StopFlag stop{0};
    if (GetParam() == Kind::Gif) {
      NullSink sink;
      return runGifExport(frames, context, path, sink, stop) == JobOutcome::Finished;
    }
    if (GetParam() == Kind::RecordingGif) {
      Recording recording;
      // Only the source files' bytes are passed on; the entries' delays are not. The rate set
      // below stands in for them: 10 frames per second is the same 0.1 s per frame that SetUp
      // gives.
      for (const auto& entry : frames) recording.frames.push_back(bytesOfImage(entry->sourcePath));
      recording.width = output.width;
      recording.height = output.height;
      recording.framesPerSecond = 10;
      NullSink sink;
      return runRecordingGif(recording, RecordingGifChoices{}, path, sink, stop) ==
             JobOutcome::Finished;
    }
    // The request holds plain pointers to source and stop, so both must outlive the call to
    // runMp4Encode.
    FrameListSource source(frames, context);
    Mp4EncodeRequest request;
    request.frames = &source;
    request.width = output.width;
    request.height = output.height;
    request.outputPath = path;
    request.stop = &stop;
    return runMp4Encode(request).outcome == JobOutcome::Finished;
  }
  // Checks the container's signature, not the pictures. An MP4 opens with a four-byte box size
  // followed by the type, hence "ftyp" at offset 4, and it needs a "moov" box somewhere to be
  // playable. Placeholder text such as "old contents" passes neither check.
  bool looksExported(const std::string& path) {
    const std::string bytes = bytesOf(path);
    return GetParam() != Kind::Mp4 ? bytes.rfind("GIF89a", 0) == 0
                                   : bytes.find("ftyp") == 4 && bytes.find("moov") != std::string::npos;
  }
  std::string name(const std::string& stem) const {
    return stem + (GetParam() != Kind::Mp4 ? ".gif" : ".mp4");
  }
  // Counts everything directly inside the folder, hidden files included, so a temporary file left
  // behind raises the number.
  size_t entries(const std::string& folder) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
  }

  RecordingServices recorder;
  // Source images live apart from the targets. The tests count what is in folder, and frame files
  // in there would spoil the count.
  std::string sources = makeTestFolder();
  std::string folder = makeTestFolder();
  OutputSettings output;
  FontFileTable fonts;
  FrameList frames;
};

}  // namespace

// Each target that exists and is no regular file is refused with a message
// that names it, and is still what it was afterwards.
TEST_P(ExportTargetTest, TargetsThatAreNoRegularFileAreRefused) {
  // One kind of target: make creates it and returns false where the system does not allow that,
  // still checks the file type afterwards, and reason is the text expected right after the path in
  // the message.
  struct Case {
    const char* what;
    std::function<bool(const std::string&)> make;
    std::function<bool(const struct stat&)> still;
    const char* reason;
  };
  const std::vector<Case> cases = {
      // Made in the test's own folder, never a system device.
      {"device",
       [](const std::string& p) { return geteuid() == 0 && mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
       [](const struct stat& s) { return S_ISCHR(s.st_mode); }, "是设备"},
      {"fifo", [](const std::string& p) { return mkfifo(p.c_str(), 0600) == 0; },
       [](const struct stat& s) { return S_ISFIFO(s.st_mode); }, "是管道"},
      {"folder", [](const std::string& p) { return mkdir(p.c_str(), 0700) == 0; },
       [](const struct stat& s) { return S_ISDIR(s.st_mode); }, "是文件夹"},
      {"socket",
       [](const std::string& p) {
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         // The path must fit with its terminating zero, which the zero-initialised address
         // supplies. A longer path counts as "cannot be made here" and skips the case instead of
         // overrunning the array.
         if (p.size() >= sizeof address.sun_path) return false;
         std::copy(p.begin(), p.end(), address.sun_path);
         const int s = socket(AF_UNIX, SOCK_STREAM, 0);
         const bool bound = bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
         // Closing the descriptor does not remove the socket's entry in the folder, so the target
         // still exists for the export to find.
         close(s);
         return bound;
       },
       [](const struct stat& s) { return S_ISSOCK(s.st_mode); }, "是套接字"},
  };
  for (const Case& c : cases) {
    const std::string target = folder + "/" + name(c.what);
    if (!c.make(target)) {
      std::cout << "skipped: a " << c.what << " cannot be made here\n";
      continue;
    }
    // Messages pile up over the cases, so each case compares with the count before its own export
    // and expects exactly one more.
    const size_t shown = recorder.messageTexts().size();
    EXPECT_FALSE(exportTo(target)) << c.what;
    struct stat after {};
    // lstat looks at the entry itself. ASSERT stops here if the target has vanished, since the
    // mode checked next would then mean nothing.
    ASSERT_EQ(lstat(target.c_str(), &after), 0) << c.what;
    EXPECT_TRUE(c.still(after)) << c.what;
    ASSERT_EQ(recorder.messageTexts().size(), shown + 1) << c.what;
    EXPECT_NE(recorder.messageTexts().back().find(target + ": " + c.reason), std::string::npos)
        << recorder.messageTexts().back();
    // The user's own mistake sends nobody to the vendor.
    EXPECT_EQ(recorder.messageTexts().back().find("客服"), std::string::npos)
        << recorder.messageTexts().back();
  }
  // Nothing but the targets themselves is left in the folder.
  for (const auto& item : fs::directory_iterator(folder))
    EXPECT_EQ(item.path().filename().string().rfind(".pelorin-", 0), std::string::npos);
}

TEST_P(ExportTargetTest, SymbolicLinkIsFollowedAndThePointedToFileReplacedInItsFolder) {
  // The link and its file lie in different folders, so the two counts below show that no temporary
  // file stays behind in either place.
  const std::string elsewhere = makeTestFolder();
  const std::string real = elsewhere + "/" + name("real");
  writeBytes(real, "old contents");
  const std::string link = folder + "/" + name("link");
  ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
  ASSERT_TRUE(exportTo(link));
  struct stat info {};
  // lstat is needed here: stat would follow the link and report a regular file even if the link
  // were intact.
  ASSERT_EQ(lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_TRUE(looksExported(real));
  EXPECT_EQ(entries(folder), 1u);
  EXPECT_EQ(entries(elsewhere), 1u);

  // A relative link to a file not yet there makes that file.
  const std::string dangling = folder + "/" + name("dangling");
  // A relative link is resolved from the folder that holds it, so "../" works only while both test
  // folders have the same parent. This part comes after the entry counts because it adds a file to
  // each folder.
  ASSERT_EQ(symlink(("../" + fs::path(elsewhere).filename().string() + "/" + name("new")).c_str(),
                    dangling.c_str()), 0);
  ASSERT_TRUE(exportTo(dangling));
  EXPECT_TRUE(looksExported(elsewhere + "/" + name("new")));
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_TRUE(recorder.messages().empty());
}

TEST_P(ExportTargetTest, AnotherUsersFileKeepsItsOwnerGroupAndMode) {
  const std::string target = folder + "/" + name("theirs");
  writeBytes(target, "old contents");
  // 0640 is neither the 0644 a new file gets under the common umask 022 nor the 0600 of a mkstemp
  // file, so finding it afterwards shows that the mode was carried over.
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  const bool root = geteuid() == 0;
  // Only root may give a file away. The numeric ids need no matching accounts. Without root the
  // test still checks the mode and the contents.
  if (root) {
    ASSERT_EQ(chown(target.c_str(), 12345, 23456), 0);
  }
  ASSERT_TRUE(exportTo(target));
  struct stat info {};
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  EXPECT_TRUE(looksExported(target));
  // The mask drops the file type bits and keeps the permissions together with setuid, setgid and
  // sticky.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(info.st_uid, 12345u);
    EXPECT_EQ(info.st_gid, 23456u);
  } else {
    std::cout << "owner check skipped: not root\n";
  }
  EXPECT_EQ(entries(folder), 1u);
}

// Also covers the TEST_P further down: gtest combines tests and parameters when the program
// starts, not at this line.
INSTANTIATE_TEST_SUITE_P(Exports, ExportTargetTest,
                         testing::Values(Kind::Gif, Kind::Mp4, Kind::RecordingGif),
                         [](const testing::TestParamInfo<Kind>& info) {
                           return info.param == Kind::Gif   ? "Gif"
                                  : info.param == Kind::Mp4 ? "Mp4"
                                                            : "RecordingGif";
                         });

// A full device during the write: the message names the file and says why,
// and an existing target stays as it was.
TEST_P(ExportTargetTest, FullDeviceSaysSoAndKeepsTheOldTarget) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small device needs root";
  const std::string device = folder + "/small";
  fs::create_directory(device);
  if (mount("tmpfs", device.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a small device here";
  // Unmounts when the test returns, also when a failed ASSERT leaves it early. It is declared only
  // after mount has succeeded, so it never unmounts something that was not mounted here.
  struct Unmount {
    std::string at;
    ~Unmount() { umount(at.c_str()); }
  } unmount{device};
  const std::string target = device + "/" + name("k");
  writeBytes(target, "the old file");
  // Noise does not compress: far more than the device holds.
  output.width = 400;
  output.height = 400;
  while (frames.count() > 0) frames.removeAt(0);  // a recording's frames share one size
  // Four frames of 160,000 pixels each: at about one byte per pixel a GIF comes to some 640,000
  // bytes, against the 65,536 of the device.
  for (int i = 0; i < 4; ++i) {
    const std::string path = sources + "/noise" + std::to_string(i) + ".png";
    ASSERT_TRUE(runConvert("-size 400x400 xc:gray +noise Random '" + path + "'"));
    frames.append(makeFrameEntry(path, 0.1));
  }
  EXPECT_FALSE(exportTo(target));
  EXPECT_EQ(bytesOf(target), "the old file");
  // Only the old file may remain, so a partly written temporary file has to be gone after the
  // failure.
  EXPECT_EQ(entries(device), 1u);
  // An ASSERT, because back() on an empty list is undefined.
  ASSERT_FALSE(recorder.messageTexts().empty());
  const std::string text = recorder.messageTexts().back();
  EXPECT_NE(text.find("No space left on device"), std::string::npos) << text;
  EXPECT_NE(text.find(target), std::string::npos) << text;
  // Said in the user's words too, for the recording and the video.
  if (GetParam() != Kind::Gif) {
    EXPECT_NE(text.find("磁盘空间不足"), std::string::npos) << text;
  }
}
