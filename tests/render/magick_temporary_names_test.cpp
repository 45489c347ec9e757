/*
 * Checks with a table of messages that temporary file names of the image library are replaced by
 * the user's path while other text stays as it was.
 */
#include "image/magick_temporary_names.h"

#include <gtest/gtest.h>

namespace {

TEST(MagickTemporaryNames, AreReplacedByTheUsersFile) {
  struct Case {
    const char* text;
    const char* path;
    const char* shown;
  };
  // The folder may be any, and a name ends at a quote, colon or space. An empty path yields "(a
  // temporary copy)", and "magickal" stays because no hyphen follows "magick".
  const Case cases[] = {
      {"improper image header `/tmp/magick-12345aBcD' @ error/png.c/ReadPNGImage/3754",
       "/home/me/a b.png", "improper image header `/home/me/a b.png' @ error/png.c/ReadPNGImage/3754"},
      {"unable to open /var/tmp/x/magick-9zQ_w.-1: No such file", "in.jpg",
       "unable to open in.jpg: No such file"},
      {"/tmp/magick-a and '/tmp/magick-b'", "p.png", "p.png and 'p.png'"},
      {"cache /tmp/magick-XYZ full", "", "cache (a temporary copy) full"},
      {"no library name in /tmp/pelorin/magickal.png", "x.png",
       "no library name in /tmp/pelorin/magickal.png"},
      {"image unknown 1094", "x.png", "image unknown 1094"},
      {"", "x.png", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(hideLibraryTemporaryNames(c.text, c.path), c.shown) << c.text;
}

}  // namespace
