#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "image/magick_environment.h"
#include "image/wand.h"
#include "support/image_fixtures.h"
#include "support/planted_names.h"

namespace {
constexpr MagickSizeType MiB = 1024ull * 1024ull;
}

TEST(MagickEnvironment, OwnPolicyRaisesTheSystemLimits) {
  startMagickForTests();
  startMagick();  // a second call changes nothing

  const char* path = std::getenv("MAGICK_CONFIGURE_PATH");
  ASSERT_NE(path, nullptr);
  std::string folders = path;
  EXPECT_EQ(folders.rfind(magickConfigFolder() + ":", 0), 0u) << folders;
  EXPECT_NE(folders.find("/etc/ImageMagick-6"), std::string::npos) << folders;

  std::ifstream policy(magickConfigFolder() + "/policy.xml");
  std::stringstream text;
  text << policy.rdbuf();
  const uint64_t memory = policyMemoryBytes(physicalMemoryBytes());
  // Other programs on the machine write to the temporary folder while the
  // policy is made: its disk limit is half the free space seen on one side
  // of that or the other (a whole GiB either way where it lay on a boundary).
  const uint64_t disk = MagickGetResourceLimit(DiskResource);
  const FreeSpaceSeen seen = freeSpaceAroundMagickStart();
  const uint64_t least = policyDiskBytes(std::min(seen.before, seen.after));
  const uint64_t most = policyDiskBytes(std::max(seen.before, seen.after));
  EXPECT_GE(disk + 1024 * MiB, least) << seen.before << " " << seen.after;
  EXPECT_LE(disk, most + 1024 * MiB) << seen.before << " " << seen.after;
  EXPECT_EQ(text.str(), magickPolicyText(memory, disk));

  // The system's policy allows 256 MiB of memory, 512 MiB mapped, 1 GiB of disk.
  EXPECT_EQ(MagickGetResourceLimit(MemoryResource), memory);
  EXPECT_EQ(MagickGetResourceLimit(MapResource), memory);
  EXPECT_GT(MagickGetResourceLimit(MemoryResource), 256 * MiB);
  EXPECT_GT(MagickGetResourceLimit(MapResource), 512 * MiB);
  EXPECT_GE(MagickGetResourceLimit(DiskResource), 1024 * MiB);
  EXPECT_EQ(disk % (1024 * MiB), 0u);
  EXPECT_GT(MagickGetResourceLimit(AreaResource), 128ull * 1000 * 1000);
  EXPECT_GE(MagickGetResourceLimit(ListLengthResource), 1900u);
}

TEST(MagickEnvironment, ConfigFolderFollowsTheConfigOverride) {
  startMagickForTests();
  const char* configDir = std::getenv("PELORIN_GIF_CONFIG_DIR");
  ASSERT_NE(configDir, nullptr);
  EXPECT_EQ(magickConfigFolder(), std::string(configDir) + "/magick");
}

TEST(MagickEnvironment, MemoryLimitIsAQuarterOfTheMachineWithinBounds) {
  EXPECT_EQ(policyMemoryBytes(0), 768 * MiB);
  EXPECT_EQ(policyMemoryBytes(2048 * MiB), 768 * MiB);
  EXPECT_EQ(policyMemoryBytes(4800 * MiB), 1200 * MiB);
  EXPECT_EQ(policyMemoryBytes(64 * 1024 * MiB), 1280 * MiB);
}

TEST(MagickEnvironment, DiskLimitIsHalfTheFreeSpaceWithinBounds) {
  constexpr uint64_t GiB = 1024 * MiB;
  EXPECT_EQ(policyDiskBytes(0), 1 * GiB);
  EXPECT_EQ(policyDiskBytes(1 * GiB), 1 * GiB);
  EXPECT_EQ(policyDiskBytes(40 * GiB), 20 * GiB);
  EXPECT_EQ(policyDiskBytes(41 * GiB + 5 * MiB), 20 * GiB);  // whole GiB: the file stays put
  EXPECT_EQ(policyDiskBytes(1000 * GiB), 128 * GiB);
  EXPECT_GT(temporaryFolderFreeBytes(), 0u);
}

TEST(MagickEnvironment, ConfigurePathKeepsWhatIsThereOnce) {
  struct Case {
    const char* existing;
    const char* expected;
  };
  for (const Case& c : {
           Case{"", "/own:/etc/ImageMagick-6"},
           Case{"/opt/im/config", "/own:/opt/im/config:/etc/ImageMagick-6"},
           // Start-up may have put the own folder first already.
           Case{"/own/:/opt/im/config::/etc/ImageMagick-6/", "/own:/opt/im/config:/etc/ImageMagick-6"},
           Case{"/etc/ImageMagick-6:/x", "/own:/etc/ImageMagick-6:/x"},
       })
    EXPECT_EQ(configurePathWithOwnFolder("/own", c.existing), c.expected) << c.existing;
}

TEST(MagickEnvironment, ConfigFolderMustBeTheUsersAlone) {
  std::string base = makeTestFolder();
  EXPECT_TRUE(prepareMagickConfigFolder(base + "/a/b/magick"));
  struct stat info {};
  ASSERT_EQ(::stat((base + "/a/b/magick").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 077, 0u);
  EXPECT_EQ(::access((base + "/a/b/magick/policy.xml").c_str(), R_OK), 0);

  ASSERT_EQ(::mkdir((base + "/open").c_str(), 0777), 0);
  ASSERT_EQ(::chmod((base + "/open").c_str(), 0777), 0);
  EXPECT_FALSE(prepareMagickConfigFolder(base + "/open"));
  EXPECT_NE(::access((base + "/open/policy.xml").c_str(), F_OK), 0);

  ASSERT_EQ(::symlink((base + "/a/b/magick").c_str(), (base + "/link").c_str()), 0);
  EXPECT_FALSE(prepareMagickConfigFolder(base + "/link"));

  EXPECT_FALSE(prepareMagickConfigFolder(""));
}

// A link or FIFO in the policy's place is replaced by the policy, never
// written through or opened.
TEST(MagickEnvironment, APlantedLinkOrFifoBecomesThePolicy) {
  std::string base = makeTestFolder();
  HangGuard guard;
  ASSERT_EQ(::mkdir((base + "/a").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((base + "/b").c_str(), 0700), 0);
  PlantedNames planted = plantNames({base + "/a/policy.xml", base + "/b/policy.xml"}, base + "/outside");
  ASSERT_EQ(planted.links.size() + planted.fifos.size(), 2u);
  for (const std::string& folder : {base + "/a", base + "/b"}) {
    ASSERT_TRUE(prepareMagickConfigFolder(folder)) << folder;
    struct stat info {};
    ASSERT_EQ(::lstat((folder + "/policy.xml").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode)) << folder;
    std::ifstream policy(folder + "/policy.xml");
    std::stringstream text;
    text << policy.rdbuf();
    EXPECT_NE(text.str().find("<policymap>"), std::string::npos) << folder;
  }
  std::ifstream outside(base + "/outside");
  std::stringstream text;
  text << outside.rdbuf();
  EXPECT_EQ(text.str(), PlantedTargetText);
}

namespace {
// The library's verdict on bytes handed to it directly, past the program's
// own sniff: true when it decodes them.
bool libraryDecodes(const std::string& bytes) {
  WandPtr wand = newWand();
  const bool read = MagickReadImageBlob(wand.get(), bytes.data(), bytes.size()) == MagickTrue;
  MagickClearException(wand.get());
  return read;
}
std::string madeBy(const std::string& folder, const std::string& target) {
  const std::string path = folder + "/" + std::to_string(std::hash<std::string>{}(target));
  if (!runConvert("-size 8x8 xc:red " + target.substr(0, target.find(':') + 1) + path)) std::abort();
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
}  // namespace

// The program's policy lets the library decode the formats of the add-images
// filter and nothing else, and start no external helper.
TEST(MagickEnvironment, OwnPolicyAllowsOnlyTheProgramsFormats) {
  startMagickForTests();
  const std::string folder = makeTestFolder();
  for (const char* allowed : {"png:", "jpeg:", "gif:", "bmp:", "bmp3:"})
    EXPECT_TRUE(libraryDecodes(madeBy(folder, allowed))) << allowed;
  for (const char* refused : {"tiff:", "pnm:", "miff:", "tga:", "pcx:", "xpm:"})
    EXPECT_FALSE(libraryDecodes(madeBy(folder, refused))) << refused;
  EXPECT_FALSE(libraryDecodes("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"9\" height=\"9\"/>"));
  EXPECT_FALSE(libraryDecodes("%!PS-Adobe-3.0\n%%BoundingBox: 0 0 9 9\nshowpage\n"));
  const std::string text = magickPolicyText(512 * MiB, 1024 * MiB);
  EXPECT_NE(text.find("<policy domain=\"delegate\" rights=\"none\" pattern=\"*\"/>"),
            std::string::npos);
}
