#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "render/magick_environment.h"
#include "support/image_fixtures.h"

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
  EXPECT_EQ(text.str(), magickPolicyText());

  // The system's policy allows 256 MiB of memory, 512 MiB mapped, 1 GiB of disk.
  EXPECT_EQ(MagickGetResourceLimit(MemoryResource), 4096 * MiB);
  EXPECT_GT(MagickGetResourceLimit(MemoryResource), 256 * MiB);
  EXPECT_GT(MagickGetResourceLimit(MapResource), 512 * MiB);
  EXPECT_GT(MagickGetResourceLimit(DiskResource), 1024 * MiB);
  EXPECT_GT(MagickGetResourceLimit(AreaResource), 128ull * 1000 * 1000);
  EXPECT_GE(MagickGetResourceLimit(ListLengthResource), 1900u);
}

TEST(MagickEnvironment, ConfigFolderFollowsTheConfigOverride) {
  startMagickForTests();
  const char* configDir = std::getenv("PELORIN_GIF_CONFIG_DIR");
  ASSERT_NE(configDir, nullptr);
  EXPECT_EQ(magickConfigFolder(), std::string(configDir) + "/magick");
}
